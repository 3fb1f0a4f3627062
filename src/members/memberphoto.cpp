// Member photos: the files in picture/ and the conversion of browsed or captured pictures to JPEG.
#include "members/memberphoto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include "database/db.h"
#include "database/privatefiles.h"

namespace till {

namespace {

// JPEG quality on Qt's 0-100 scale, used both for converted pictures in savePic and for camera
// stills in saveCapture.
constexpr int kJpegQuality = 90;

// Returns picture/ under the till path and creates it first if needed, because neither QFile::copy
// nor QImage::save creates missing folders.
QString pictureFolder()
{
    const QString folder = tillPath(QStringLiteral("picture"));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString memberPhotoPath(const QString& memberSn)
{
    // A member code of "0012" gives picture/HY0012.jpg under the till path.
    return tillPath(QStringLiteral("picture/HY") + memberSn + QStringLiteral(".jpg"));
}

QString memberPhotoForCard(const QString& cardNumber)
{
    if (cardNumber.isEmpty())
        return QString();
    // Only the first member row by id with this card number is used, and its hy_sn names the file.
    const QString sn =
        getFirstValue(QStringLiteral("select hy_sn from jxc_hyxx where hy_bh=? order by id limit 1"), {cardNumber});
    if (sn.isEmpty())
        return QString();
    const QString path = memberPhotoPath(sn);
    return QFileInfo::exists(path) ? path : QString();
}

QString capturePath(const QString& captureName)
{
    // Unlike savePic, this only builds the path; saveCapture creates the folder before writing to
    // it.
    return tillPath(QStringLiteral("picture/") + captureName + QStringLiteral(".jpg"));
}

bool savePic(const QString& source, const QString& targetName)
{
    const QString target = pictureFolder() + QLatin1Char('/') + targetName;
    const QString ext = QFileInfo(source).suffix().toLower();
    if (ext == QLatin1String("jpg")) {
        // When source and target are the same file, the remove below would delete the only copy,
        // so it answers true at once.
        if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            return true;
        // QFile::copy will not overwrite an existing file, so the old photo is removed first.
        QFile::remove(target);
        // A copy keeps its source's mode; the member's photo is the till's alone.
        if (!QFile::copy(source, target))
            return false;
        makePrivate(target);
        return true;
    }
    // Only these three suffixes convert; ".jpeg" or ".jpg" in other spellings fall through to
    // nullptr and the call answers false.
    const char* format = ext == QLatin1String("bmp")   ? "BMP"
                         : ext == QLatin1String("gif") ? "GIF"
                         : ext == QLatin1String("png") ? "PNG"
                                                       : nullptr;
    if (!format)
        return false;
    QImage image;
    if (!image.load(source, format))
        return false;
    // A transparent PNG is laid on white, as a bitmap would hold it.
    QImage flat(image.size(), QImage::Format_RGB32);
    // RGB32 has no alpha channel, so pixels the source leaves transparent keep this white fill in
    // the JPEG.
    flat.fill(Qt::white);
    {
        // The painter is scoped so that it has ended before the image is saved.
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    if (!flat.save(target, "JPG", kJpegQuality))
        return false;
    makePrivate(target);
    return true;
}

QString saveCapture(const QImage& image, const QString& captureName)
{
    pictureFolder();
    const QString path = capturePath(captureName);
    // A null image answers empty without touching any existing capture file.
    if (image.isNull() || !image.save(path, "JPG", kJpegQuality))
        return QString();
    makePrivate(path);
    return path;
}

} // namespace till
