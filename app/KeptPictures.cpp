#include "app/PictureCache.h"
#include "app/Pictures.h"

#include <iterator>

// The build gives the checksum of the drawing code (app/Pictures.cpp), so that a changed drawing
// makes the kept pictures stale; a build without it counts each build as new.
#ifndef PLODEX_PICTURES_HASH
#define PLODEX_PICTURES_HASH __DATE__ " " __TIME__
#endif

namespace Pictures {

namespace {

// The pictures the window shows, at the sizes it shows them: kept in the picture cache. Others
// (another size of the program's icon, say) are drawn when asked for.
enum class Kept {
    Banner,
    Books,
    Folder,
    GearPlus,
    ArrowRight,
    ArrowLeft,
    Cancel,
    Ok,
    Undo,
    AppIcon
};

struct KeptPicture {
    Kept picture;
    int size; // 0: the banner's own size
    const char *name;
    QImage (*draw)(int size);
};

QImage bannerAtAnySize(int)
{
    return PictureDrawing::banner();
}

constexpr KeptPicture keptPictures[] = {
    { Kept::Banner, 0, "banner", bannerAtAnySize },
    { Kept::Books, 16, "books", PictureDrawing::books },
    { Kept::Books, 64, "books", PictureDrawing::books },
    { Kept::Folder, 16, "folder", PictureDrawing::folder },
    { Kept::Folder, 64, "folder", PictureDrawing::folder },
    { Kept::GearPlus, 16, "gear-plus", PictureDrawing::gearPlus },
    { Kept::GearPlus, 64, "gear-plus", PictureDrawing::gearPlus },
    { Kept::ArrowRight, 16, "arrow-right", PictureDrawing::arrowRight },
    { Kept::ArrowLeft, 16, "arrow-left", PictureDrawing::arrowLeft },
    { Kept::Cancel, 16, "cancel", PictureDrawing::cancel },
    { Kept::Ok, 16, "ok", PictureDrawing::ok },
    { Kept::Undo, 16, "undo", PictureDrawing::undo },
    { Kept::AppIcon, 16, "app-icon", PictureDrawing::appIcon },
    { Kept::AppIcon, 32, "app-icon", PictureDrawing::appIcon },
    { Kept::AppIcon, 48, "app-icon", PictureDrawing::appIcon },
};

const QList<QImage> &keptImages()
{
    static const QList<QImage> images
        = PictureCache::load(PictureCache::defaultPath(), cacheKey(), cachedSet());
    return images;
}

QImage kept(Kept picture, int size)
{
    for (size_t i = 0; i < std::size(keptPictures); ++i) {
        const KeptPicture &entry = keptPictures[i];
        if (entry.picture == picture && entry.size == size)
            return keptImages().at(static_cast<qsizetype>(i));
    }
    for (const KeptPicture &entry : keptPictures)
        if (entry.picture == picture)
            return entry.draw(size);
    return {};
}

QPixmap keptPixmap(Kept picture, int size)
{
    return QPixmap::fromImage(kept(picture, size));
}

} // namespace

QList<PictureCache::Picture> cachedSet()
{
    QList<PictureCache::Picture> set;
    for (const KeptPicture &entry : keptPictures) {
        const int size = entry.size;
        const QSize pixels = size == 0 ? QSize(700, 150) : QSize(size, size);
        set.append({ QStringLiteral("%1-%2x%3")
                         .arg(QLatin1String(entry.name))
                         .arg(pixels.width())
                         .arg(pixels.height()),
            pixels, [entry] { return entry.draw(entry.size); } });
    }
    return set;
}

QByteArray cacheKey()
{
    // The drawing code's own checksum (the build's, from this file) and the toolkit that draws.
    return QByteArrayLiteral("pictures " PLODEX_PICTURES_HASH "; Qt ") + qVersion();
}

QPixmap banner()
{
    return keptPixmap(Kept::Banner, 0);
}

QPixmap books(int size)
{
    return keptPixmap(Kept::Books, size);
}

QPixmap folder(int size)
{
    return keptPixmap(Kept::Folder, size);
}

QPixmap gearPlus(int size)
{
    return keptPixmap(Kept::GearPlus, size);
}

QPixmap arrowRight(int size)
{
    return keptPixmap(Kept::ArrowRight, size);
}

QPixmap arrowLeft(int size)
{
    return keptPixmap(Kept::ArrowLeft, size);
}

QPixmap cancel(int size)
{
    return keptPixmap(Kept::Cancel, size);
}

QPixmap ok(int size)
{
    return keptPixmap(Kept::Ok, size);
}

QPixmap undo(int size)
{
    return keptPixmap(Kept::Undo, size);
}

QPixmap appIconPicture(int size)
{
    return keptPixmap(Kept::AppIcon, size);
}

QIcon appIcon()
{
    QIcon icon;
    for (int size : { 16, 32, 48 })
        icon.addPixmap(appIconPicture(size));
    return icon;
}

} // namespace Pictures
