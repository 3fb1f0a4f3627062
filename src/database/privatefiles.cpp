// umask for the whole process, and the one-time tightening of files made before it.
#include "database/privatefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

#include "database/db.h"
#include "database/tilllog.h"

namespace till {

namespace {

// Clears the group and other bits of one path; a folder keeps its owner's search right.
// Answers whether the mode changed.
bool tighten(const QString& path, bool folder, mode_t* was = nullptr)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false; // a link's target is somebody else's business
    if (was)
        *was = st.st_mode & 07777;
    const mode_t want = folder ? (st.st_mode & 0700) | 0700 : st.st_mode & 0600;
    if ((st.st_mode & 07777) == want)
        return false;
    return ::chmod(name.constData(), want) == 0;
}

QString octal(mode_t m)
{
    return QStringLiteral("%1").arg(uint(m), 4, 8, QLatin1Char('0'));
}

} // namespace

void restrictNewFiles()
{
    ::umask(077);
}

void makePrivate(const QString& path)
{
    tighten(path, false);
}

QStringList tightenTillFiles()
{
    const QString home = tillHome();
    const QString data = tillPath(QStringLiteral("data"));
    QStringList changed;
    QStringList details;
    const auto note = [&](const QString& path, mode_t was) {
        const QString rel = QDir(home).relativeFilePath(path);
        changed << rel;
        details << QStringLiteral("%1 %2").arg(rel, octal(was));
    };

    // Read before anything is changed: the password in it may have been read already.
    const QString url = tillPath(QStringLiteral("data/database.url"));
    struct stat st {};
    if (::stat(QFile::encodeName(url).constData(), &st) == 0 && (st.st_mode & 0077))
        writeTillLog(QStringLiteral("warning: data/database.url (mode %1) could be read by other users of this "
                                    "computer; change the database password it holds")
                         .arg(octal(st.st_mode & 07777)));

    mode_t was = 0;
    if (QFileInfo(data).isDir()) {
        if (tighten(data, true, &was))
            note(data, was);
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo fi = it.fileInfo();
            if (!fi.isSymLink() && tighten(path, fi.isDir(), &was))
                note(path, was);
        }
    }
    // Member photos are named HY + member code; the goods pictures beside them are the shop's
    // public catalogue and stay as installed.
    const QDir pictures(tillPath(QStringLiteral("picture")));
    for (const QString& f : pictures.entryList({QStringLiteral("HY*.jpg"), QStringLiteral("jxc.jpg")}, QDir::Files))
        if (tighten(pictures.filePath(f), false, &was))
            note(pictures.filePath(f), was);
    if (!changed.isEmpty())
        writeTillLog(QStringLiteral("made readable by this user only (were): ") + details.join(QStringLiteral(", ")));
    return changed;
}

} // namespace till
