#pragma once

#include <QString>

#include <zip.h>

// Every libzip function the reader calls. A new call goes here first: the table's pointers take
// their types from <zip.h>, so a loaded function cannot be called with the wrong signature.
#define PLODEX_LIBZIP_FUNCTIONS(X)                                                                 \
    X(zip_open)                                                                                    \
    X(zip_fdopen)                                                                                  \
    X(zip_discard)                                                                                 \
    X(zip_get_num_entries)                                                                         \
    X(zip_get_name)                                                                                \
    X(zip_stat_index)                                                                              \
    X(zip_file_get_external_attributes)                                                            \
    X(zip_compression_method_supported)                                                            \
    X(zip_fopen_index)                                                                             \
    X(zip_fread)                                                                                   \
    X(zip_fclose)                                                                                  \
    X(zip_get_error)                                                                               \
    X(zip_file_get_error)                                                                          \
    X(zip_error_code_zip)                                                                          \
    X(zip_file_attributes_init)                                                                    \
    X(zip_source_zip)                                                                              \
    X(zip_source_get_file_attributes)                                                              \
    X(zip_source_open)                                                                             \
    X(zip_source_read)                                                                             \
    X(zip_source_close)                                                                            \
    X(zip_source_free)

// The libzip functions, called as libzip->zip_open(...). On Linux the library is loaded on first
// use instead of linked: most runs of plodex-cli and the window never open an archive, and a
// linked libzip (with the compression and crypto libraries it needs) costs every start its
// relocations. On Windows, or with PLODEX_LINK_LIBZIP, the table holds the linked functions.
struct Libzip {
#define PLODEX_LIBZIP_POINTER(name) decltype(&::name) name = nullptr;
    PLODEX_LIBZIP_FUNCTIONS(PLODEX_LIBZIP_POINTER)
#undef PLODEX_LIBZIP_POINTER
};

// Returns the functions, loaded by the first call whichever thread makes it, or null with the
// reason in problem (Czech): the library's file name and the loader's message. The answer, either
// way, holds for the rest of the run.
const Libzip *loadLibzip(QString *problem);
