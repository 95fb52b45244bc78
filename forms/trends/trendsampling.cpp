// The sample ring of a trend: taking samples while emulation runs, finding
// them by time, placing the time window, the emulation switch and the
// reaction to the clock being set back.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "forms/trends/trendctl.h"

namespace {

// Curve samples sit in the ring as 32-bit patterns, so an analogue value goes in as the bits of
// its float; 1.0f becomes 0x3F800000. Copying with memcpy avoids reading the object through a
// pointer of another type, which C++ leaves undefined.
uint32_t FloatBits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float AsFloat(uint32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

// ----- the ring -----

bool CTrendCtl::BuffersReady() const {
    // True only when the time ring and every curve's ring have the configured length. One write
    // position indexes them all, so the samplers check this before they store.
    const size_t len = m_times.size();
    if (len != size_t(EffectiveBufferLength())) return false;
    for (const auto& curve : m_curves)
        if (curve->samples.size() != len) return false;
    return true;
}

// Resizes the rings and drops their samples, unlike ClearSamples, which keeps the present lengths.
void CTrendCtl::ResetBuffers() {
    const size_t len = size_t(EffectiveBufferLength());
    m_times.assign(len, kSlotEmpty);
    for (const auto& curve : m_curves) curve->samples.assign(len, 0);
    m_writePos = m_drawnPos = 0;
    m_newestTime = m_lastSampleTime = 0;
}

void CTrendCtl::ClearSamples() {
    std::fill(m_times.begin(), m_times.end(), kSlotEmpty);
    for (const auto& curve : m_curves) std::fill(curve->samples.begin(), curve->samples.end(), 0);
    // An empty ring starts over at its first slot.
    m_writePos = m_drawnPos = 0;
    m_newestTime = m_lastSampleTime = 0;
}

// The slots fill upwards from 0, so a stamp in the last one means the ring has been filled once.
// CutAfter keeps this true by marking the cut slots of a wrapped ring with kSlotCut instead of
// kSlotEmpty.
bool CTrendCtl::HasWrapped() const {
    return !m_times.empty() && m_times.back() != kSlotEmpty;
}

// Once wrapped, the slot to be overwritten next holds the oldest entry: with 5 slots and write
// position 2 the order is 2, 3, 4, 0, 1.
int CTrendCtl::OldestSlot() const {
    return HasWrapped() ? std::clamp(m_writePos, 0, int(m_times.size()) - 1) : 0;
}

// Walks the ring from oldest to newest and returns the first stamp at or after the time. With
// stamps 50, 60, 20, 30, 40 and write position 2, time 35 gives slot 4. Only positive stamps
// count, so FindSample(0) yields the oldest real sample.
int CTrendCtl::FindSample(int64_t time) const {
    const int len = int(m_times.size());
    int i = OldestSlot();
    for (int steps = 0; steps < len; ++steps, i = (i + 1 == len ? 0 : i + 1)) {
        const int64_t t = m_times[size_t(i)];
        if (t > 0 && t >= time) return i;
    }
    return kNoSample;
}

void CTrendCtl::GetTimeSpan(int64_t& first, int64_t& last) const {
    first = last = 0;
    if (m_times.empty() || m_times.front() == kSlotEmpty) return;
    const int len = int(m_times.size());
    int i = OldestSlot();
    for (int steps = 0; steps < len; ++steps, i = (i + 1 == len ? 0 : i + 1))
        if (m_times[size_t(i)] > 0) {
            first = m_times[size_t(i)];
            break;
        }
    const int newest = m_writePos > 0 ? m_writePos - 1 : len - 1;
    const int64_t t = newest < len ? m_times[size_t(newest)] : 0;
    // If the slot before the write position holds no real stamp, the remembered newest time stands
    // in.
    last = t > 0 ? t : m_newestTime;
    if (first == 0) last = 0;
}

// ----- sampling -----

void CTrendCtl::Store(int64_t now) {
    // Advances the write position, so the curves' values must be in their slots before this is
    // called.
    m_times[size_t(m_writePos)] = now;
    m_newestTime = now;
    m_writePos = m_writePos + 1 >= int(m_times.size()) ? 0 : m_writePos + 1;
    m_lastSampleTime = now;
}

// The arguments are ignored: a call is only the occasion to sample, and the values of all curves
// are read from the channel table.
void CTrendCtl::SetValue(uint32_t, uint16_t) {
    const int64_t now = Context().EmulationSeconds();
    const int64_t since = now - m_lastSampleTime;
    // With a period of 10 and the last sample at 100, a call at 105 is dropped and one at 110 goes
    // on. A negative difference, from a clock set back, does not hold sampling up.
    if (since >= 0 && since < EffectivePeriod()) return;
    // Tested after the period, so the skip is used up by a call that was due and not by one that
    // would have been dropped anyway.
    if (m_skipNext) {
        m_skipNext = false;
        return;
    }
    if (!BuffersReady()) ResetBuffers();
    m_plot->SetBusy(true);
    m_limitsChanged = false;
    const std::span<const ChannelSlot> entries = Context().ChannelTableEntries();
    for (const auto& curve : m_curves) {
        uint8_t attributes[3];
        const int used = curve->UsedAttributes(attributes);
        bool haveLow = false, haveHigh = false;
        // Starting from the curve's own limits lets a single new one be checked against the other:
        // with 0 to 100, a lone low of 120 is refused.
        float low = curve->low, high = curve->high;
        for (int i = 0; i < used; ++i) {
            const size_t slot = curve->tableSlots[i];
            if (slot >= entries.size()) continue;
            uint32_t raw = entries[slot].value;
            if (i == CTrendCurve::kSlotValue) {
                // Integer channels deliver integer bits; they are converted so that analogue
                // samples share one format. 5 is stored as the bits of 5.0f, and the signed cast
                // keeps negative values negative.
                if (curve->integerChannel && !IsDiscrete()) raw = FloatBits(float(int32_t(raw)));
                curve->samples[size_t(m_writePos)] = raw;
            } else if (i == CTrendCurve::kSlotLow) {
                low = AsFloat(raw);
                haveLow = true;
            } else {
                high = AsFloat(raw);
                haveHigh = true;
            }
        }
        // Limits from the server that are not finite or not ascending are
        // refused; the curve keeps the ones it has.
        if ((haveLow || haveHigh) && std::isfinite(low) && std::isfinite(high) && high > low &&
            (low != curve->low || high != curve->high)) {
            curve->low = low;
            curve->high = high;
            m_limitsChanged = true;
        }
    }
    SetState(State() | kStateChanged);
    Store(now);
    // Done once after the loop, however many curves got new limits, and before the busy mark is
    // lifted.
    if (m_limitsChanged) {
        m_plot->RescaleValueAxis();
        m_limitsChanged = false;
    }
    m_plot->SetBusy(false);
    if (ITrendView* view = View()) view->PostNewSamples();
}

// Takes the time and the values from the caller, with no period check, skip or conversion, so the
// values must already be in the ring's format, in curve order.
void CTrendCtl::TakeSample(int64_t now, const std::vector<uint32_t>& values) {
    if (!BuffersReady()) ResetBuffers();
    for (size_t k = 0; k < m_curves.size() && k < values.size(); ++k)
        m_curves[k]->samples[size_t(m_writePos)] = values[k];
    SetState(State() | kStateChanged);
    Store(now);
    if (ITrendView* view = View()) view->PostNewSamples();
}

// ----- the time window -----

void CTrendCtl::UpdateTimeAxis(bool enable, bool moveCursor) {
    // A window the operator has scaled stays as it is, and so does the cursor.
    if (m_plot->IsUserScaled()) return;
    BuildScales();
    CTimeScale& time = *m_plot->TimeScale();
    const int64_t range = RangeSeconds();
    int64_t first = 0, last = 0;
    GetTimeSpan(first, last);
    int64_t start = 0;
    // -1 means no start has been saved: the window then ends at the newest sample. With the last
    // at 1000 and a range of 600 it starts at 400, which is kept for later calls.
    if (m_savedViewStart == -1 && last != 0) {
        start = last - range;
        m_savedViewStart = start;
    } else if (first != 0) {
        // The ring may have overwritten the saved start: with 400 saved and the oldest sample at
        // 450, the window starts at 450.
        start = std::max(m_savedViewStart, first);
    } else {
        start = Now();
    }
    time.SetWindow(start, start + range);
    time.SetHome(start, start + range);
    const CSize client = m_plot->ClientSize();
    if (client.cx > 0)
        time.SetExtent(std::max(1, client.cx - m_plot->LeftMargin()), EffectivePeriod(), Now());
    if (PointerActive()) {
        m_cursorTime = start + range / 2;
        // The cursor starts in the middle of the window but not past the newest sample: for 400 to
        // 1000 that is 700, or 650 if the samples end there.
        if (m_newestTime != 0) m_cursorTime = std::min(m_cursorTime, m_newestTime);
        if (View() && moveCursor) m_plot->MoveCursor(0);
    }
    if (ITrendView* view = View()) {
        view->RepaintFrame();
        view->EnableFrame(enable);
    }
}

void CTrendCtl::SetEmulation(bool on, WindowId view, bool recalculate) {
    // A skip left from a clock change must not cost the new run its first sample.
    m_skipNext = false;
    CWinCtl::SetEmulation(on, view, recalculate);
    // The trend follows its channels whether a view shows it or not.
    if (on && !BuffersReady()) ResetBuffers();
    const CTimeScale* time = m_plot->TimeScale();
    if (!on && HasLiveWindow()) {
        if (const std::optional<CRect> r = WindowRect())
            Windows()->PlaceChildWindow(ChildWindow(), *r);
        if (recalculate && time)
            m_newestVisible = time->Start() < m_newestTime && m_newestTime < time->End();
    }
    if (ITrendView* v = View()) v->EnableFrame(on);
    // Saved on switching off; UpdateTimeAxis takes the start up again when emulation is switched
    // on.
    if (!on && recalculate && time) m_savedViewStart = ViewStartToKeep(*time);
    if (on && View()) {
        BuildTooltips();
        if (recalculate) UpdateTimeAxis(on, true);
        View()->RepaintPlot();
    }
}

// Makes the given slot the newest. oldWrite is the write position before the cut and ends the
// marking: with 5 slots, slot 4 and oldWrite 2, slots 0 and 1 are marked and writing goes on at 0.
void CTrendCtl::CutAfter(int slot, int oldWrite) {
    const int len = int(m_times.size());
    const bool wrapped = HasWrapped();
    m_writePos = slot + 1 >= len ? 0 : slot + 1;
    if (wrapped) {
        // The slots up to where the next sample would have gone are cut;
        // they stay in the ring and are overwritten in turn.
        for (int i = m_writePos, steps = 0; i != oldWrite && steps < len;
             i = (i + 1 == len ? 0 : i + 1), ++steps)
            m_times[size_t(i)] = kSlotCut;
    } else {
        // Emptying the rest keeps the last slot empty, so the ring still counts as not wrapped and
        // is read from slot 0.
        for (int i = slot + 1; i < len; ++i) m_times[size_t(i)] = kSlotEmpty;
    }
    m_drawnPos = m_writePos;
}

void CTrendCtl::OnTimeChange() {
    const int64_t now = Now();
    const int64_t remembered = m_lastSampleTime;
    // The period now counts from the changed clock, also when it was set forward; only a step back
    // goes on to the cutting below.
    m_lastSampleTime = now;
    if (now >= remembered) return;
    if (m_times.empty()) {
        m_writePos = m_drawnPos = 0;
        if (CTimeScale* time = m_plot->TimeScale()) time->SetWindow(now, now + RangeSeconds());
        m_newestTime = m_lastSampleTime = now;
        if (PointerActive()) m_cursorTime = now;
        if (ITrendView* view = View()) view->RepaintFrame();
        return;
    }
    m_skipNext = true;
    // The added second keeps a sample stamped exactly with the new time.
    const int after = FindSample(now + 1);
    if (after < 0) return;  // every sample lies before the new time
    if (after == FindSample(0)) {
        // Every sample lies after the new time: the ring starts over, so
        // that its times stay ordered.
        ClearSamples();
        // ClearSamples has zeroed this; setting it again makes the next sample wait a full period.
        m_lastSampleTime = now;
        if (ITrendView* view = View()) view->RepaintPlot();
        return;
    }
    // The samples after the new time are cut: the last one before it is
    // the newest.
    const int len = int(m_times.size());
    // With stamps 50, 60, 20, 30, 40, write position 2 and a new time of 45, the search gives slot
    // 0, so slot 4 with 40 is kept. The loop below steps back over slots already cut.
    int kept = after - 1 < 0 ? len - 1 : after - 1;
    for (int steps = 0; steps < len && m_times[size_t(kept)] <= 0; ++steps)
        kept = kept - 1 < 0 ? len - 1 : kept - 1;
    CutAfter(kept, m_writePos);
    m_newestTime = m_lastSampleTime = m_times[size_t(kept)];
    const CTimeScale* time = m_plot->TimeScale();
    // The window would show only times from the new one on, where no samples are left, so it is
    // scrolled to the end; otherwise a repaint is enough.
    if (time && now <= time->Start()) {
        if (ITrendView* view = View()) view->PostHScroll(kScrollToEnd);
    } else if (ITrendView* view = View()) {
        view->RepaintPlot();
    }
}
