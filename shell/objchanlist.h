#pragma once
// A list of object channels (44-byte ObjChannelRec records): the channels of
// a library object, edited in the "Object channels list" dialog, and the
// channel lists that the binding and trend blocks show. CObjChanList is the
// list itself (records, current row, where new records go); CObjChanListCtrl
// is the list view that shows one and lets the user pick the current row.

#include <QListWidget>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "suite/channelrecords.h"

class CObjChanList {
public:
    // New records are refused beyond this many.
    static constexpr int kMaxChannels = 1024;
    static constexpr int kMaxNameLength = 13;

    // The records become a copy of records; an empty span changes nothing.
    void SetChannels(std::span<const ObjChannelRec> records);
    // out becomes the list's records; true when they differ from what out
    // held (byte for byte).
    bool GetChannels(std::vector<ObjChannelRec>& out) const;
    const std::vector<ObjChannelRec>& Records() const { return m_records; }
    int Count() const { return int(m_records.size()); }
    bool IsFull() const { return Count() >= kMaxChannels; }

    // -1 for none; otherwise a row of the list.
    int CurrentRow() const { return m_current; }
    // Makes row current; false (nothing changes) for a row outside the list.
    bool SelectChannel(int row);
    // The first row with the channel number becomes current.
    void SelectChannelById(uint16_t channel);
    // Every row with the number in turn: the last one stays current.
    void SelectChannelsById(uint16_t channel);
    // The current record, or null.
    const ObjChannelRec* GetCurrentChannel() const;
    // A current row outside the list becomes the first row (none when empty).
    void ClampCurrent();

    // True: new records go to the end; false: after the current row.
    bool AppendMode() const { return m_append; }
    void SetAppendMode(bool append) { m_append = append; }

    // 0 for an empty list. With lowestFree, the lowest number below the
    // largest that no record uses; else (or when there is none) the largest
    // plus 1, or the lowest unused number when the largest is 0xFFFF.
    uint16_t NextFreeChannelId(bool lowestFree) const;
    // Adds record with the next free number (lowest free), at the end or
    // after the current row, and makes it current. False when the list is
    // full.
    bool AddChannel(const ObjChannelRec& record);
    // Adds up to n records named prefix1, prefix2, ... (cut to 13
    // characters), numbered on from the largest number; as many as fit.
    // The first row becomes current. Answers the number added.
    int AddChannels(const QString& prefix, bool discrete, int n);
    // The current record takes the 44 bytes of record; nothing for null or
    // without a current row.
    void ReplaceCurrent(const ObjChannelRec* record);
    void DeleteCurrent();
    void DeleteAll();

    // An analog record carries the limits 0 and 100.
    static void SetAnalogLimits(ObjChannelRec& record);

private:
    bool InUse(uint16_t channel) const;
    // The first number from start on (wrapping) that no record uses.
    uint16_t UnusedFrom(uint16_t start) const;

    std::vector<ObjChannelRec> m_records;
    int m_current = -1;
    bool m_append = true;
};

// The list view of a CObjChanList: one row per record, its name with an
// image for analog or discrete, and the current row marked.
class CObjChanListCtrl : public QListWidget {
    Q_OBJECT
public:
    // Images of the rows.
    static constexpr int kImageAnalog = 0;
    static constexpr int kImageDiscrete = 1;
    static constexpr int kImageAnalogCurrent = 2;
    static constexpr int kImageDiscreteCurrent = 3;

    // Shows model (observed; it must outlive the control), or a list of its
    // own when model is null.
    explicit CObjChanListCtrl(CObjChanList* model = nullptr, QWidget* parent = nullptr);
    ~CObjChanListCtrl() override;

    CObjChanList& Model() { return *m_model; }
    const CObjChanList& Model() const { return *m_model; }

    // The four row images, made once.
    void AttachImageList();
    bool HasImageList() const { return !m_images.empty(); }
    // The image of each row (kImage...), for tests and the eye alike.
    int RowImage(int row) const;

    // The records of the list, then the rows rebuilt.
    void SetChannels(std::span<const ObjChannelRec> records);
    bool GetChannels(std::vector<ObjChannelRec>& out) const { return m_model->GetChannels(out); }
    // Rows rebuilt from the model; a current row outside the list becomes
    // the first.
    void FillList();
    // Makes row current: its image is marked, it is scrolled to and takes
    // the focus, and CurrentChannelChanged tells the parent.
    void SelectChannel(int row);
    void SelectChannelById(uint16_t channel);
    void SelectChannelsById(uint16_t channel);
    const ObjChannelRec* GetCurrentChannel() const { return m_model->GetCurrentChannel(); }

signals:
    void CurrentChannelChanged(int oldRow, int newRow);

private:
    void SetRowImage(int row, bool current);

    std::unique_ptr<CObjChanList> m_own;
    CObjChanList* m_model;
    std::vector<QIcon> m_images;
    bool m_filling = false;
};
