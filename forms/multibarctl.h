#pragma once
// The Multilevel bar form: layers stacked one after the other along a bar,
// each as long as the value of its own channel attribute and painted in its
// own colour and fill style, all on the form's one scale. The form's own
// binding carries no value; each layer has a binding of its own.

#include <cstdint>
#include <vector>

#include "items/ctl.h"

struct CMultiBarLayer {
    uint16_t colour = 15;
    uint16_t fillStyle = 1;
    uint16_t source = 0;
    // A channel number, or an index into an Object's channel table while
    // that Object is being copied.
    uint16_t channel = 0;
    uint8_t attribute = 0;
    // The channel record's flag word: non-zero, the values are integers.
    uint16_t integerFlag = 0;
    float value = 0.0f;  // run time

    // Every field but the value.
    void CopyFrom(const CMultiBarLayer& other);
    static constexpr int kRecordSize = 11;
};

class CMultiBarCtl : public CCtl {
public:
    static constexpr ItemKind kKind = 241;
    static constexpr uint16_t kFlagVertical = 0x1;

    explicit CMultiBarCtl(IItemContext* ctx = nullptr);
    ~CMultiBarCtl() override;

    // ----- CSkvItem and CCtl operations -----
    ItemKind GetKind() const override { return kKind; }
    uint16_t CanRotate() const override { return 0; }
    // Moves the layers to the binding's object, channel for channel by
    // their place in the two objects' channel lists.
    void SetBinding(const ChannelBinding& binding, bool keepAttribute) override;
    void MapChannelsToIndex(std::span<const ObjChannelRec> table) override;
    void MapIndexToChannels(uint16_t sourceId, std::span<const ObjChannelRec> objectTable,
                            std::span<const ObjChannelRec> channelTable) override;
    bool CollectBindings(std::vector<ItemBindingRec>& out) override;
    void CollectBindingGroups(std::vector<BindingGroup>& groups, int& count, bool ordinaryPass,
                              std::vector<CCtl*>* textForms) override;
    void SetValue(uint32_t raw, uint16_t flags) override;
    void CountBindings(int& count, int& apartCount) override;
    void Draw(CDC* dc, const CCtlGeometry* transform) override;
    void Load(BinaryReader& r) override;
    void Save(BinaryWriter& w, ItemKind kind) const override;
    void SetEmulation(bool on, WindowId view, bool recalculate) override;
    void CopyFrom(const CSkvItem& source) override;
    std::unique_ptr<CSkvItem> Clone() const override;
    void WriteXml(XmlOut& out, int pageHeight, bool normalise) const override;

    // ----- fields -----
    uint16_t Flags() const { return m_flags; }
    void SetFlags(uint16_t flags) { m_flags = flags; }
    bool IsVertical() const { return m_flags & kFlagVertical; }
    const std::vector<CMultiBarLayer>& Layers() const { return m_layers; }
    std::vector<CMultiBarLayer>& Layers() { return m_layers; }
    int32_t LastLength() const { return m_lastLength; }
    float SavedMinimum() const { return m_savedMinimum; }
    float SavedMaximum() const { return m_savedMaximum; }

private:
    uint16_t m_flags = kFlagVertical;
    int32_t m_lastLength = 0;
    float m_savedMinimum = 0.0f;
    float m_savedMaximum = 100.0f;
    std::vector<CMultiBarLayer> m_layers;
};
