#pragma once
// A child record that the editor could not read into a form (its kind has no
// class yet, or its record did not read as its kind says), kept byte for byte
// so that saving the screen writes it back unchanged. It shows where the form
// is, as far as its common part tells, and cannot be moved or edited, since
// the bytes it writes would not follow.

#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "items/skvitem.h"

// A record that cannot be written in the layout the writer asks for.
class RecordWriteError : public std::runtime_error {
public:
    explicit RecordWriteError(const QString& what)
        : std::runtime_error(what.toStdString()), m_what(what) {}
    const QString& What() const { return m_what; }

private:
    QString m_what;
};

class CRawItem : public CSkvItem {
public:
    // record: the whole form record, starting with its u16 kind code (at
    // least those 2 bytes), as read in format. wasStatic: the list it came from.
    CRawItem(QByteArray record, const RecordFormat& format, bool wasStatic, QString reason,
             IItemContext* ctx = nullptr);

    // The kind code the record carries; GetKind answers 0, as the item is not
    // a form of that kind and must never be taken for one.
    ItemKind RecordKind() const { return m_kind; }
    const QByteArray& Record() const { return m_record; }
    // Why the record was kept unread.
    const QString& Reason() const { return m_reason; }
    // The encoding and (masked) version the bytes are laid out in.
    FileEncoding Encoding() const { return m_encoding; }
    uint16_t Version() const { return m_version; }

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CRawItem"; }
    ItemKind GetKind() const override { return 0; }
    // Back into the list it was read from.
    bool IsStatic() const override { return m_static; }
    // Writes the kept bytes whatever kind is asked for; RecordWriteError when
    // the writer's encoding or version would read them differently.
    void Save(BinaryWriter& w, ItemKind kind) const override;
    // A kept record is never read again through Load: it would not be kept.
    void Load(BinaryReader& r) override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    // A dotted grey frame on the item rectangle.
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    // The kept bytes hold the place: the item stays where they put it.
    uint16_t CanRotate() const override { return 0; }
    bool CanMove() const override { return false; }
    bool CanResize(bool) const override { return false; }
    void Offset(int, int) override {}
    void FitToRect(const CRect&) override {}
    void ApplyRelativePos(const CRect&) override {}

    // Whether a writer in this format would write the bytes as they were read.
    bool FitsFormat(const RecordFormat& format) const;

private:
    QByteArray m_record;
    ItemKind m_kind = 0;
    FileEncoding m_encoding = FileEncoding::Utf16;
    uint16_t m_version = kCurrentFileVersion;
    QByteArray m_codePage;  // of single-byte text
    bool m_static = true;
    QString m_reason;
};
