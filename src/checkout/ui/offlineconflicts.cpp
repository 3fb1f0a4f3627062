// The list of offline sales with a conflict: read from the server, newest first, closed with Esc.
#include "checkout/ui/offlineconflicts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "checkout/offlinesale.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"

using namespace Qt::StringLiterals;

namespace till {

// All data is read here in the constructor, with a single offlineConflicts() call, so the grid
// shows the server's list as it stood when the dialog opened; nothing refreshes it later, and an
// exception from that read leaves the constructor.
TF_OfflineConflicts::TF_OfflineConflicts(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(u"离线销售冲突"_s);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(
        u"以下离线销售上传到服务器时，所售批号的库存不足：已改从其他批号出库，或按负库存出库，请核对库存。"_s, this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    grid = new QTableWidget(this);
    grid->setObjectName(u"grid"_s);
    grid->setColumnCount(6);
    grid->setHorizontalHeaderLabels({u"单号"_s, u"收银机"_s, u"收银员"_s, u"销售时间"_s, u"上传时间"_s, u"冲突"_s});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setVisible(false);
    layout->addWidget(grid);
    const QList<OfflineConflict> list = offlineConflicts();
    // Each returned conflict becomes one grid row, with its six fields in the same order as the
    // header labels; adding a column means changing setColumnCount, the labels and the cells list
    // together.
    grid->setRowCount(int(list.size()));
    for (int row = 0; row < list.size(); ++row) {
        const OfflineConflict& c = list.at(row);
        const QStringList cells{c.docNumber, c.till, c.operatorName, c.madeAt, c.postedAt, c.note};
        for (int col = 0; col < cells.size(); ++col)
            grid->setItem(row, col, new QTableWidgetItem(cells.at(col)));
    }
    // Sizing runs after the cells are filled, so column widths and row heights fit the actual
    // texts.
    grid->resizeColumnsToContents();
    grid->resizeRowsToContents();
    resize(900, 420);
    applyFontSize(this);
}

void openOfflineConflicts(QWidget* parent)
{
    // The try also covers the construction, because the list is read there; a failed read shows
    // the error and the dialog never opens.
    try {
        TF_OfflineConflicts dialog(parent);
        dialog.exec();
    } catch (const std::exception& e) {
        showError(parent, e);
    }
}

} // namespace till
