#pragma once
// The application-wide state that every part of the editor reads: emulation,
// the operator's rights and login, snapping, the undo depth, the file-format
// versions and the progress of long reads and writes. It holds no window and
// no server; the application object owns one and hands it on.

#include <QString>
#include <cstdint>
#include <functional>

#include "platform/core/rect.h"
#include "platform/io/binaryreader.h"

class CSvAppState {
public:
    // Emulation and channel base.
    bool emulation = false;
    bool channelBaseLoaded = false;

    // Operator: the two bytes of the rights word, the last login.
    uint8_t screenRights = 0xFF;
    uint8_t commandRights = 0xFF;
    QString operatorName;
    int32_t loginSession = -1;  // -1: no session
    bool accessGranted = true;
    bool channelReferenceWarning = false;

    // Server host of the command line's S switch ("Local" by default), used
    // once by the next connection.
    QString commandLineHost = QStringLiteral("Local");
    bool commandLineHostPending = false;
    QString connectedHost;

    // Graphic base versions.
    uint16_t writeVersion = kCurrentFileVersion;
    uint16_t readVersion = 0x5004;

    // The wall clock (milliseconds since the epoch) and a clock that only
    // runs forwards, counting suspended time too (milliseconds); tests set
    // their own. Forms, commands and emulation read the time from here.
    std::function<int64_t()> wallClock = SystemWallMilliseconds;
    std::function<int64_t()> steadyClock = SystemBootMilliseconds;
    int64_t WallSeconds() const { return wallClock() / 1000; }
    static int64_t SystemWallMilliseconds();
    static int64_t SystemBootMilliseconds();

    // Editor settings ("DrawAttr").
    int undoDepth = 3;
    int16_t snapStep = 5;
    bool snapOn = false;

    // ----- grid snapping (only while snapping is on) -----
    // Left and top lose their remainder; with both corners so do right and
    // bottom, else width and height are kept.
    void SnapRectToGrid(CRect& rect, bool bothCorners) const;
    // Each coordinate to the nearer multiple of the step (half a step or
    // more rounds up).
    void SnapPointToGrid(CPoint& point) const;

    // ----- progress of long reads and writes (status pane 0) -----
    void ResetProgress() {
        progressDone = 0;
        progressTotal = 1;
    }
    // The progress format (one integer placeholder) filled with the percent
    // done; empty without a format.
    QString ProgressText() const;
    // The whole percent done.
    long long ProgressPercent() const;

    QString progressFormat;
    uint32_t progressDone = 0;
    uint32_t progressTotal = 1;
};
