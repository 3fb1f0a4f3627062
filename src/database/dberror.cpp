// Classifying database failures and the sentences for them.
#include "database/dberror.h"

namespace till {

DbError::DbError(DbFailure cause, const QString& detail)
    : PlainError(dbFailureSentence(cause)), cause_(cause), detail_(detail)
{
}

namespace {

DbFailure sqliteCause(const QString& nativeCode, const QString& text)
{
    bool ok = false;
    const int code = nativeCode.toInt(&ok) & 0xff; // extended codes carry the primary one in the low byte
    if (ok) {
        switch (code) {
        case 13: // SQLITE_FULL
            return DbFailure::DiskFull;
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return DbFailure::Busy;
        case 3: // SQLITE_PERM
        case 8: // SQLITE_READONLY
            return DbFailure::ReadOnly;
        case 10: // SQLITE_IOERR
        case 14: // SQLITE_CANTOPEN
            return DbFailure::IoError;
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return DbFailure::Damaged;
        default:
            break;
        }
    }
    // Without a code, the engine's own (English, untranslated) texts.
    const QString t = text.toLower();
    if (t.contains(QLatin1String("disk is full")))
        return DbFailure::DiskFull;
    if (t.contains(QLatin1String("database is locked")) || t.contains(QLatin1String("table is locked")))
        return DbFailure::Busy;
    if (t.contains(QLatin1String("readonly database")))
        return DbFailure::ReadOnly;
    if (t.contains(QLatin1String("disk i/o error")))
        return DbFailure::IoError;
    if (t.contains(QLatin1String("malformed")))
        return DbFailure::Damaged;
    return DbFailure::Statement;
}

DbFailure pgCause(const QString& code, bool connectionAlive)
{
    if (code.isEmpty())
        return connectionAlive ? DbFailure::Statement : DbFailure::ConnectionLost;
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")))
        return DbFailure::ConnectionLost; // connection exception, server shutting down
    if (code == QLatin1String("53100"))
        return DbFailure::DiskFull;
    if (code == QLatin1String("25006"))
        return DbFailure::ReadOnly;
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01"))
        return DbFailure::Busy;
    if (code == QLatin1String("58030"))
        return DbFailure::IoError;
    if (code == QLatin1String("XX001") || code == QLatin1String("XX002"))
        return DbFailure::Damaged;
    return DbFailure::Statement;
}

} // namespace

DbFailure classifyDbError(const QString& nativeCode, const QString& text, bool postgres, bool connectionAlive)
{
    return postgres ? pgCause(nativeCode.trimmed(), connectionAlive) : sqliteCause(nativeCode.trimmed(), text);
}

QString dbFailureSentence(DbFailure cause)
{
    switch (cause) {
    case DbFailure::ConnectionLost:
        return QStringLiteral("与数据库服务器的连接中断，本次操作没有完成！\r\n\r\n"
                              "请检查网络和数据库服务器；连接恢复后重新操作即可，不必重启收银程序。");
    case DbFailure::DiskFull:
        return QStringLiteral("磁盘空间已满，本次操作没有保存！\r\n\r\n请清理数据库所在磁盘的空间后再试。");
    case DbFailure::Busy:
        return QStringLiteral("数据库正被其他程序占用，本次操作没有完成！\r\n\r\n"
                              "请稍后再试；一直如此时，请关闭占用数据库的程序。");
    case DbFailure::ReadOnly:
        return QStringLiteral("数据库文件只读，本次操作没有保存！\r\n\r\n请检查数据库文件及其文件夹的写入权限。");
    case DbFailure::IoError:
        return QStringLiteral("读写数据库文件出错，本次操作没有完成！\r\n\r\n请检查磁盘后再试。");
    case DbFailure::Damaged:
        return QStringLiteral("数据库文件已损坏，本次操作没有完成！\r\n\r\n"
                              "请停止收银，用最近的备份副本替换数据库文件。");
    case DbFailure::Statement:
        break;
    }
    return QStringLiteral("数据库操作失败，本次操作没有完成！");
}

const char* dbFailureName(DbFailure cause)
{
    switch (cause) {
    case DbFailure::Statement:
        return "statement";
    case DbFailure::ConnectionLost:
        return "connection lost";
    case DbFailure::DiskFull:
        return "disk full";
    case DbFailure::Busy:
        return "busy";
    case DbFailure::ReadOnly:
        return "read-only";
    case DbFailure::IoError:
        return "i/o error";
    case DbFailure::Damaged:
        return "damaged";
    }
    return "?";
}

} // namespace till
