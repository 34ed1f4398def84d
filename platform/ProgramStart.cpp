#include "platform/ProgramStart.h"

#include <QByteArray>

namespace ProgramStart {

void prepare()
{
#ifdef Q_OS_WIN
    // Read by Qt once, when it first compiles a pattern.
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

} // namespace ProgramStart
