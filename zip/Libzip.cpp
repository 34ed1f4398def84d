#include "zip/Libzip.h"

#ifdef PLODEX_LIBZIP_SONAME
#include <QByteArray>
#include <QFile>

#include <dlfcn.h>

#include <type_traits>
#endif

namespace {

struct Loaded {
    Libzip functions;
    bool ok = false;
    QString problem;
};

#ifdef PLODEX_LIBZIP_SONAME

QString loaderMessage()
{
    const char *message = dlerror();
    return message ? QFile::decodeName(message) : QStringLiteral("neznámá chyba");
}

Loaded load()
{
    Loaded loaded;
    // The SONAME that CMake read from the library the build was configured with. Test hook:
    // PLODEX_TEST_LIBZIP names another file instead (a missing one, or a library without these
    // functions), so that the tests can watch a run without a usable libzip.
    QByteArray file = qgetenv("PLODEX_TEST_LIBZIP");
    if (file.isEmpty())
        file = PLODEX_LIBZIP_SONAME;
    const QString name = QFile::decodeName(file);
    // RTLD_NOW: a dependency of libzip that is missing fails here, with the loader's reason,
    // not at some later call. The library stays loaded for the rest of the run.
    void *library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        loaded.problem = QStringLiteral("knihovnu %1 pro čtení archivů ZIP nelze načíst: %2")
                             .arg(name, loaderMessage());
        return loaded;
    }
    const auto resolve = [&](auto &pointer, const char *symbol) {
        if (!loaded.problem.isEmpty())
            return;
        dlerror();
        pointer
            = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(library, symbol));
        if (!pointer)
            loaded.problem = QStringLiteral("knihovna %1 pro čtení archivů ZIP nemá funkci %2: %3")
                                 .arg(name, QLatin1String(symbol), loaderMessage());
    };
#define PLODEX_LIBZIP_RESOLVE(function) resolve(loaded.functions.function, #function);
    PLODEX_LIBZIP_FUNCTIONS(PLODEX_LIBZIP_RESOLVE)
#undef PLODEX_LIBZIP_RESOLVE
    loaded.ok = loaded.problem.isEmpty();
    if (!loaded.ok)
        dlclose(library);
    return loaded;
}

#else

Loaded load()
{
    Loaded loaded;
#define PLODEX_LIBZIP_LINKED(function) loaded.functions.function = &::function;
    PLODEX_LIBZIP_FUNCTIONS(PLODEX_LIBZIP_LINKED)
#undef PLODEX_LIBZIP_LINKED
    loaded.ok = true;
    return loaded;
}

#endif

} // namespace

const Libzip *loadLibzip(QString *problem)
{
    static const Loaded loaded = load();
    if (!loaded.ok && problem)
        *problem = loaded.problem;
    return loaded.ok ? &loaded.functions : nullptr;
}
