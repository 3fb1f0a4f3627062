// Member photos: "HY" + member code + ".jpg" in picture/, the camera's capture file, and storing a picture file as
// JPEG.
#pragma once
#include <QImage>
#include <QString>

namespace till {

// The photo file of member `memberSn` (whether or not it exists).
QString memberPhotoPath(const QString& memberSn);
// The photo of the member with card number `cardNumber`; empty when the member has none.
QString memberPhotoForCard(const QString& cardNumber);
// picture/<captureName>.jpg, where a camera capture waits until a member is saved with it.
QString capturePath(const QString& captureName);

// `savePic`: stores picture file `source` as picture/<targetName> in JPEG form. A ".jpg" file is
// copied as it is; ".bmp", ".gif" and ".png" files are converted. Any other extension, or a file
// that cannot be read, stores nothing and answers false.
bool savePic(const QString& source, const QString& targetName);
// Writes a camera still as picture/<captureName>.jpg; answers the path, empty on failure.
QString saveCapture(const QImage& image, const QString& captureName);

} // namespace till
