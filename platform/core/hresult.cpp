#include "platform/core/hresult.h"

QString DescribeHResult(HRESULT hr) {
    const char* name = nullptr;
    switch (hr) {
        case S_OK: name = "S_OK"; break;
        case S_FALSE: name = "S_FALSE"; break;
        case E_NOTIMPL: name = "E_NOTIMPL"; break;
        case E_NOINTERFACE: name = "E_NOINTERFACE"; break;
        case E_POINTER: name = "E_POINTER"; break;
        case E_ABORT: name = "E_ABORT"; break;
        case E_FAIL: name = "E_FAIL"; break;
        case E_UNEXPECTED: name = "E_UNEXPECTED"; break;
        case E_ACCESSDENIED: name = "E_ACCESSDENIED"; break;
        case E_OUTOFMEMORY: name = "E_OUTOFMEMORY"; break;
        case E_INVALIDARG: name = "E_INVALIDARG"; break;
        default: break;
    }
    QString hex = QStringLiteral("0x%1").arg(uint32_t(hr), 8, 16, QLatin1Char('0')).toUpper().replace(u'X', u'x');
    return name ? QStringLiteral("%1 (%2)").arg(hex, QLatin1String(name)) : hex;
}
