#include "items/xmlout.h"

#include <cstdarg>

#include "platform/io/cnumbers.h"

void XmlOut::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_data.append(VFormatCBytes(format, args));
    va_end(args);
}
