// Skins: which skin file each operator uses, and where the files live.
#pragma once
#include <QString>

namespace till {

extern const char* const kDefaultSkin; // "iMaginary"

// tillHome()/skinfiles/<name>.skinres
QString skinFilePath(const QString& name);
// The skin of the first jxc_skin row (empty when the table has none): the look before the log-in.
QString firstStoredSkin();
// The skin that can actually be applied for `name`: the name itself when its file exists, else
// the default skin when that file exists, else empty (the toolkit's own look).
// Nothing is written: a file missing on one till is that till's matter, not every operator's.
QString availableSkin(const QString& name);
// The style sheet of a skin (empty for an empty name or a file that cannot be read).
QString readSkinSheet(const QString& name);
// The current operator's stored skin; an operator without a jxc_skin row gets one with the default.
QString operatorSkin();

} // namespace till
