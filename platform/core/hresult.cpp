/*
 * Turns result codes into readable text from two fixed tables: DescribeHResult gives the hex value
 * with a symbolic name, SystemErrorText a message. Neither asks the operating system, so a code
 * has a name or message only if it is listed here. The tables are independent: S_FALSE has a name
 * but no message, and 0x80040154 a message but no name.
 */
#include "platform/core/hresult.h"

QString DescribeHResult(HRESULT hr) {
    // Stays null for an unlisted code, which is then shown as hex alone.
    const char* name = nullptr;
    switch (hr) {
        case S_OK:
            name = "S_OK";
            break;
        case S_FALSE:
            name = "S_FALSE";
            break;
        case E_NOTIMPL:
            name = "E_NOTIMPL";
            break;
        case E_NOINTERFACE:
            name = "E_NOINTERFACE";
            break;
        case E_POINTER:
            name = "E_POINTER";
            break;
        case E_ABORT:
            name = "E_ABORT";
            break;
        case E_FAIL:
            name = "E_FAIL";
            break;
        case E_UNEXPECTED:
            name = "E_UNEXPECTED";
            break;
        case E_ACCESSDENIED:
            name = "E_ACCESSDENIED";
            break;
        case E_OUTOFMEMORY:
            name = "E_OUTOFMEMORY";
            break;
        case E_INVALIDARG:
            name = "E_INVALIDARG";
            break;
        default:
            break;
    }
    // The cast to unsigned keeps a failure code, negative as an HRESULT, from being printed with a
    // sign. Upper-casing the digits also changes the prefix, so the x is put back: 0x8000ffff
    // becomes 0X8000FFFF, then 0x8000FFFF.
    QString hex = QStringLiteral("0x%1")
                      .arg(uint32_t(hr), 8, 16, QLatin1Char('0'))
                      .toUpper()
                      .replace(u'X', u'x');
    return name ? QStringLiteral("%1 (%2)").arg(hex, QLatin1String(name)) : hex;
}

QString SystemErrorText(HRESULT hr) {
    // Switching on the unsigned value lets the labels be written in hex; those with the top bit
    // set would not fit the signed type.
    switch (uint32_t(hr)) {
        case 0x00000000u:
            return QStringLiteral("The operation completed successfully.");
        case 0x80004001u:
            return QStringLiteral("Not implemented");
        case 0x80004002u:
            return QStringLiteral("No such interface supported");
        case 0x80004003u:
            return QStringLiteral("Invalid pointer");
        case 0x80004004u:
            return QStringLiteral("Operation aborted");
        case 0x80004005u:
            return QStringLiteral("Unspecified error");
        case 0x8000FFFFu:
            return QStringLiteral("Catastrophic failure");
        case 0x80040111u:
            return QStringLiteral("ClassFactory cannot supply requested class");
        case 0x80040154u:
            return QStringLiteral("Class not registered");
        case 0x80040200u:
            return QStringLiteral("No connection for this connection ID");
        case 0x80040201u:
            return QStringLiteral("Need to drop a connection before making a new one");
        case 0x80040202u:
            return QStringLiteral("Cannot connect");
        // Win32 errors, bare and as HRESULT (facility 7).
        case 0x00000002u:
        case 0x80070002u:
            return QStringLiteral("The system cannot find the file specified.");
        case 0x00000003u:
        case 0x80070003u:
            return QStringLiteral("The system cannot find the path specified.");
        case 0x00000005u:
        case 0x80070005u:
            return QStringLiteral("Access is denied.");
        // The messages for 8 and 14 differ in their last words, so the two codes cannot share a
        // case.
        case 0x00000008u:
            return QStringLiteral(
                "Not enough memory resources are available to process this command.");
        case 0x0000000Eu:
        case 0x8007000Eu:
            return QStringLiteral(
                "Not enough memory resources are available to complete this operation.");
        case 0x00000057u:
        case 0x80070057u:
            return QStringLiteral("The parameter is incorrect.");
        case 0x000006BAu:
        case 0x800706BAu:
            return QStringLiteral("The RPC server is unavailable.");
        case 0x000006BEu:
        case 0x800706BEu:
            return QStringLiteral("The remote procedure call failed.");
        default:
            // A null string, which also tests as empty, marks a code without a message.
            return {};
    }
}
