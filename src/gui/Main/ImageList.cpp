#include "ImageList.h"

#include "ImageResource.h"

const QList<QIcon>& ImageList()
{
    static const QList<QIcon> Images = [] {
        // The resources are linked from a static library, where nothing else would pull them in.
        Q_INIT_RESOURCE(images);
        QList<QIcon> list;
        for (const char* name :
             {"audio-file", "film-reel", "red-cross", "green-plus", "red-minus", "lightning", "tools"})
            list.append(imageResource(QLatin1StringView(name)));
        return list;
    }();
    return Images;
}
