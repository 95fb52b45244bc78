#pragma once
// The Moving dynamic (kind 1134): moves its target along a path of vertices,
// each with the channel value at which the target reaches it. The first
// vertex is the target's rest position: the offset is measured from it.

#include <vector>

#include "forms/transctl.h"

// A path vertex: offset from the target's (left, top) in document units
// (y up) and the channel value at which the target reaches it.
struct CPathPoint {
    int32_t x = 0;
    int32_t y = 0;
    float value = 0.0f;
    friend bool operator==(const CPathPoint&, const CPathPoint&) = default;
};

class CMoveCtl : public CTransCtl {
public:
    // "Move smoothly": interpolate between vertices; clear: jump to the
    // nearest vertex.
    static constexpr uint16_t kPathSmooth = 0x1;
    // "Use intermediate vertexes values"; clear: the inner values follow the
    // path length when emulation starts.
    static constexpr uint16_t kPathKeepValues = 0x2;

    explicit CMoveCtl(IItemContext* ctx = nullptr);
    ~CMoveCtl() override;

    // ----- CSkvItem operations -----
    const char* GetRuntimeClass() const override { return "CMoveCtl"; }
    ItemKind GetKind() const override { return kKindMoving; }
    void SetValue(uint32_t raw, uint16_t flags) override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    // The first vertex is the reference point; nothing for an empty path.
    void StoreRelativePos(const CRect& parent, int mode) override;
    void ApplyRelativePos(const CRect& parent) override;
    // The target's rectangle moved to the farthest reach of the path.
    CPoint GetExtent() const override;
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- path -----
    const std::vector<CPathPoint>& Path() const { return m_path; }
    void SetPath(std::vector<CPathPoint> path) { m_path = std::move(path); }
    void ClearPath() { m_path.clear(); }
    // Gives the inner vertices values in proportion to the path length from
    // the first vertex; the first and last values stay.
    void DistributePathValues();

    uint16_t PathFlags() const { return m_pathFlags; }
    void SetPathFlags(uint16_t flags) { m_pathFlags = flags; }
    // In edit mode the vertex being edited; in emulation the first vertex of
    // the segment last used.
    int32_t CurrentVertex() const { return m_currentVertex; }
    void SetCurrentVertex(int32_t index) { m_currentVertex = index; }
    int32_t HighlightedVertex() const { return m_highlightedVertex; }
    void SetHighlightedVertex(int32_t index) { m_highlightedVertex = index; }

private:
    // The value of the first vertex; 0 for an empty path.
    float RestValue() const;

    uint16_t m_pathFlags = kPathSmooth;
    std::vector<CPathPoint> m_path;
    int32_t m_currentVertex = 0;
    int32_t m_highlightedVertex = 0;
};
