// The arguments of an object: binding it to another source keeps each
// argument at its position in the source's channel list, and rebuilding a
// placed object from its library pattern matches old arguments by name.

#include "items/objectargs.h"

#include <gtest/gtest.h>

#include <map>

#include "fakeitemcontext.h"
#include "items/objectctl.h"
#include "items/rectitem.h"

namespace {

ObjChannelRec Rec(const char* name, uint16_t channel, uint16_t flags = 0) {
    ObjChannelRec r;
    SetRecordText(r.name, QString::fromLatin1(name));
    r.channel = channel;
    r.flags = flags;
    r.maximum = 100.0f;
    return r;
}

// The channel base's sources and their channel lists, with forced answers.
class FakeObjectChannels : public IObjectChannels {
public:
    // Looked up with operator[], so asking for a source that no test listed adds an empty list and
    // answers S_OK with count 0. Source 3 acts as a source without channels in this way.
    std::map<uint16_t, std::vector<ObjChannelRec>> sources;
    HRESULT countResult = S_OK;
    HRESULT fillResult = S_OK;
    std::optional<int32_t> forcedCount;
    // Size in records of the largest buffer passed in. It is noted before the forced failure, so a
    // refused fill counts too.
    size_t largestFill = 0;

    HRESULT GetChannelCount(uint16_t source, int32_t& count) override {
        if (countResult != S_OK) return countResult;
        count = forcedCount ? *forcedCount : int32_t(sources[source].size());
        return S_OK;
    }
    HRESULT GetChannelRecords(uint16_t source, std::span<ObjChannelRec> buffer) override {
        largestFill = std::max(largestFill, buffer.size());
        if (fillResult != S_OK) return fillResult;
        const auto& list = sources[source];
        // The whole buffer is written even when a forced count exceeds the list: positions past
        // its end become nameless records with channel 0.
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = i < list.size() ? list[i] : Rec("", 0);
        return S_OK;
    }
};

class FakeLibrary : public IObjectLibrary {
public:
    // Not owned. The same pattern is given for whatever object asks, and null stands for an object
    // that has none.
    CObjectCtl* pattern = nullptr;
    int updates = 0;
    CObjectCtl* FindLibraryObjectRoot(const CObjectCtl&) override { return pattern; }
    void OnObjectUpdated(CObjectCtl&) override { ++updates; }
};

class ArgsContext : public FakeItemContext {
public:
    FakeObjectChannels objectChannels;
    FakeLibrary library;
    bool serverThere = true;
    IObjectChannels* ObjectChannels() override { return serverThere ? &objectChannels : nullptr; }
    IObjectLibrary* ObjectLibrary() override { return &library; }
};

class ObjectArgsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sources 1 and 2 hold three channels each in matching positions, so the last digit tells
        // the position: following a binding from source 1 to 2 turns 11 into 21.
        ctx.objectChannels.sources[1] = {Rec("a", 10), Rec("b", 11), Rec("c", 12)};
        ctx.objectChannels.sources[2] = {Rec("x", 20, 1), Rec("y", 21), Rec("z", 22)};
    }

    std::unique_ptr<CObjectCtl> Object(uint8_t kind, uint16_t source,
                                       std::vector<ObjChannelRec> args) {
        auto o = std::make_unique<CObjectCtl>(&ctx);
        o->SetObjectKind(kind);
        // The start is set with SetSourceId because SetBinding would re-map an object's arguments
        // from one source's list to the other's.
        o->SetSourceId(source);
        o->SetArguments(std::move(args));
        return o;
    }
    // The object takes ownership of the form and puts it among its dynamic children. The returned
    // pointer is good only while the object keeps that child, so it must not be used after
    // UpdateFromLibrary, which replaces the children.
    CCtl* AddForm(CObjectCtl& o, uint16_t source, uint16_t channel, uint8_t attribute = 3,
                  const CRect& r = CRect(0, 0, 10, 10)) {
        auto f = std::make_unique<CCtl>(&ctx);
        f->SetBinding({source, channel, attribute, 0}, false);
        f->SetItemRect(r);
        return static_cast<CCtl*>(o.AddChild(std::move(f), false));
    }
    static std::vector<uint16_t> Channels(const CObjectCtl& o) {
        std::vector<uint16_t> out;
        for (const auto& a : o.Arguments()) out.push_back(a.channel);
        return out;
    }

    ArgsContext ctx;
};

TEST_F(ObjectArgsTest, BindingToAnotherSourceKeepsEachArgumentsPosition) {
    // Argument "q" names a channel the old source lacks: position 0.
    auto o = Object(CObjectCtl::kObject, 1, {Rec("p", 11), Rec("q", 99), Rec("r", 12)});
    CCtl* first = AddForm(*o, 1, 11);
    CCtl* second = AddForm(*o, 1, 99);
    CCtl* third = AddForm(*o, 1, 12);

    o->SetBinding({2, 0, 7, 0}, false);

    EXPECT_EQ(o->SourceId(), 2);
    // Channel 11 is at position 1 of source 1 and becomes 21, the unlisted 99 falls to position 0
    // and becomes 20, and 12 at position 2 becomes 22. The order of the arguments does not change.
    EXPECT_EQ(Channels(*o), (std::vector<uint16_t>{21, 20, 22}));
    EXPECT_EQ(first->SourceId(), 2);
    EXPECT_EQ(first->Channel(), 21);
    EXPECT_EQ(second->Channel(), 20);
    EXPECT_EQ(second->ValueFlags(), 1);  // from the new source's record
    EXPECT_EQ(third->Channel(), 22);
    EXPECT_EQ(third->Attribute(), 3);  // an object's forms keep their attributes
}

// Re-mapping is all or nothing: unless the channel lists can be read and the target has channels,
// source, arguments and forms stay at their old values. A half-done change would leave forms
// naming one source with channels of another.
TEST_F(ObjectArgsTest, BindingThatCannotBeFollowedLeavesTheObjectAsItWas) {
    struct Case {
        const char* what;
        uint16_t target;
        HRESULT countResult;
        HRESULT fillResult;
        bool server;
    };
    // 0x80040000 has the sign bit set and is a failure although its low 16 bits are zero, so
    // success has to be judged by the sign and not by the code part.
    const Case cases[] = {
        {"the same source", 1, S_OK, S_OK, true},
        {"a source without channels", 3, S_OK, S_OK, true},
        {"a failed count", 2, E_FAIL, S_OK, true},
        {"a failed fill", 2, S_OK, E_FAIL, true},
        {"a fill with a negative result and zero low bits", 2, S_OK, HRESULT(0x80040000u), true},
        {"no channel base", 2, S_OK, S_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.objectChannels.countResult = c.countResult;
        ctx.objectChannels.fillResult = c.fillResult;
        ctx.serverThere = c.server;
        // Had the binding been followed, the arguments would read 21 and 22 and the form 22.
        auto o = Object(CObjectCtl::kObject, 1, {Rec("p", 11), Rec("r", 12)});
        CCtl* form = AddForm(*o, 1, 12);
        o->SetBinding({c.target, 0, 0, 0}, false);
        EXPECT_EQ(o->SourceId(), 1);
        EXPECT_EQ(Channels(*o), (std::vector<uint16_t>{11, 12}));
        EXPECT_EQ(form->SourceId(), 1);
        EXPECT_EQ(form->Channel(), 12);
    }
}

TEST_F(ObjectArgsTest, ScreenRootsAndBlocksHandTheBindingToTheirChildren) {
    auto block = Object(CObjectCtl::kBlock, 1, {});
    block->SetAttribute(5);
    CCtl* inBlock = AddForm(*block, 1, 10, 4);
    // The channel is passed down but the attribute is not: 9 reaches neither the block, which
    // keeps 5, nor the form in it, which keeps 4.
    block->SetBinding({2, 21, 9, 1}, false);
    EXPECT_EQ(block->Binding().sourceId, 2);
    EXPECT_EQ(block->Channel(), 21);
    EXPECT_EQ(block->Attribute(), 5);  // kept
    EXPECT_EQ(inBlock->Channel(), 21);
    EXPECT_EQ(inBlock->Attribute(), 4);

    auto root = Object(CObjectCtl::kScreenRoot, 0, {});
    CCtl* onScreen = AddForm(*root, 1, 10, 4);
    root->SetBinding({2, 22, 9, 0}, false);
    EXPECT_EQ(onScreen->Channel(), 22);
    EXPECT_EQ(onScreen->Attribute(), 4);
}

TEST_F(ObjectArgsTest, ServerCountsAreBounded) {
    // The reported count is no size to allocate by: over a billion records are announced, and the
    // buffer must still stay within kMaxSourceChannels.
    ctx.objectChannels.forcedCount = 1 << 30;
    auto o = Object(CObjectCtl::kObject, 1, {Rec("p", 11)});
    o->SetBinding({2, 0, 0, 0}, false);
    EXPECT_LE(ctx.objectChannels.largestFill, size_t(kMaxSourceChannels));

    // Taken as an unsigned size, -5 would be enormous, so a negative count gives no list at all,
    // as distinct from an empty one.
    ctx.objectChannels.forcedCount = -5;
    EXPECT_FALSE(ReadSourceChannels(ctx.objectChannels, 1).has_value());
}

TEST_F(ObjectArgsTest, RemapStopsAtTheFirstPositionOutsideTheList) {
    auto o = Object(CObjectCtl::kObject, 1, {Rec("p", 10), Rec("q", 11), Rec("r", 12)});
    const std::vector<ObjChannelRec>& list = ctx.objectChannels.sources[2];
    // Entry i is the list position for argument i. Argument 0 takes position 2, channel 22; 7 is
    // outside the three-entry list and ends the work, so argument 2 keeps 12 although its entry 0
    // would be valid. The source number changes all the same.
    const uint16_t table[] = {2, 7, 0};
    o->RemapArguments(2, table, list);
    EXPECT_EQ(Channels(*o), (std::vector<uint16_t>{22, 11, 12}));
    EXPECT_EQ(o->SourceId(), 2);

    // Blocks have no arguments to re-map.
    auto block = Object(CObjectCtl::kBlock, 1, {Rec("p", 10)});
    block->RemapArguments(2, table, list);
    EXPECT_EQ(block->SourceId(), 1);
}

// ----- rebuilding from the library pattern -----

class LibraryUpdateTest : public ObjectArgsTest {
protected:
    void SetUp() override {
        // GoogleTest calls only the most derived SetUp, so the base fixture's sources have to be
        // filled from here.
        ObjectArgsTest::SetUp();
        // The pattern's channels 1 to 3 occur in neither source, so one that survives an update is
        // recognised at once. Its forms are tied to its arguments by these numbers and lie in
        // coordinates that start at 0,0.
        pattern = Object(CObjectCtl::kScreenRoot, 0, {Rec("b", 1), Rec("x", 2), Rec("y", 3)});
        pattern->SetCaption(QStringLiteral("Pattern"));
        patternForms[0] = AddForm(*pattern, 0, 1, 3, CRect(0, 0, 10, 10));
        patternForms[1] = AddForm(*pattern, 0, 2, 3, CRect(10, 0, 20, 10));
        patternForms[2] = AddForm(*pattern, 0, 3, 3, CRect(20, 0, 30, 10));
        ctx.library.pattern = pattern.get();
    }

    // An instance at (100, 200) with arguments "a" and "b" of source 1.
    std::unique_ptr<CObjectCtl> Instance(uint8_t kind = CObjectCtl::kObject) {
        auto o = Object(kind, 1, {Rec("a", 10), Rec("b", 12)});
        AddForm(*o, 1, 10, 3, CRect(100, 200, 110, 210));
        o->SetCaption(QStringLiteral("Mine"));
        o->SetItemRect(CRect(100, 200, 110, 210));
        return o;
    }
    static std::vector<CCtl*> Forms(const CObjectCtl& o) {
        std::vector<CCtl*> out;
        for (const auto& c : o.DynamicChildren()) out.push_back(dynamic_cast<CCtl*>(c.get()));
        return out;
    }

    // Derived members are destroyed before those of the base fixture, so the pattern goes while
    // the ctx its forms were given still exists.
    std::unique_ptr<CObjectCtl> pattern;
    CCtl* patternForms[3] = {};
};

TEST_F(LibraryUpdateTest, ArgumentsAreMatchedByNameThenByPosition) {
    auto o = Instance();
    ASSERT_EQ(o->UpdateFromLibrary(), CObjectCtl::kUpdateDone);

    // "b" takes the old "b"'s channel 12; "x" (no old name) the channel at
    // its own position; "y" lies beyond the old argument count and keeps
    // the pattern's channel.
    EXPECT_EQ(Channels(*o), (std::vector<uint16_t>{12, 11, 3}));
    EXPECT_EQ(o->SourceId(), 1);
    const std::vector<CCtl*> forms = Forms(*o);
    ASSERT_EQ(forms.size(), 3u);
    // The forms follow the arguments by the pattern's channels: the form bound to 1 gets what
    // argument "b" got, 12, and the one bound to 3 keeps it because "y" found no match.
    EXPECT_EQ(forms[0]->Channel(), 12);
    EXPECT_EQ(forms[1]->Channel(), 11);
    EXPECT_EQ(forms[2]->Channel(), 3);
    EXPECT_EQ(forms[0]->SourceId(), 1);
    // Back in screen coordinates at the instance's place.
    EXPECT_EQ(forms[1]->ItemRect(), CRect(110, 200, 120, 210));
    // The instance keeps its corner and takes the pattern's size, growing from 10 to 30 wide.
    EXPECT_EQ(o->ItemRect(), CRect(100, 200, 130, 210));
    // Not windowed: the window settings come from the pattern.
    EXPECT_EQ(o->Caption(), QStringLiteral("Pattern"));
    EXPECT_EQ(o->ObjectKind(), CObjectCtl::kObject);
    EXPECT_EQ(ctx.library.updates, 1);
    // The pattern itself is untouched.
    EXPECT_EQ(patternForms[1]->Channel(), 2);
}

TEST_F(LibraryUpdateTest, UnmatchedArgumentsFallBackToTheFirstChannelOrNothing) {
    struct Case {
        const char* what;
        std::vector<ObjChannelRec> sourceList;
        std::vector<uint16_t> expected;
    };
    // "y" is third in the pattern but the instance has two old arguments, so it stays at 3 in each
    // row; "b" and "x" depend on the source's list.
    const Case cases[] = {
        // "x" is at position 1, beyond a one-channel list: the first channel.
        {"a short list", {Rec("b", 12)}, {12, 12, 3}},
        // "b"'s old channel is not in the list: its old position 1 is used.
        {"old channel missing", {Rec("a", 40), Rec("b", 41)}, {41, 41, 3}},
        // Nothing to map to: the pattern's channels stay.
        {"an empty list", {}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.objectChannels.sources[1] = c.sourceList;
        auto o = Instance();
        ASSERT_EQ(o->UpdateFromLibrary(), CObjectCtl::kUpdateDone);
        EXPECT_EQ(Channels(*o), c.expected);
    }
}

TEST_F(LibraryUpdateTest, AnswersWhenNothingCanBeDone) {
    // The library would supply a pattern here; the screen root is refused for its kind.
    auto root = Object(CObjectCtl::kScreenRoot, 0, {});
    EXPECT_EQ(root->UpdateFromLibrary(), CObjectCtl::kUpdateNotDone);

    ctx.serverThere = false;
    // The same instance goes through both failures, so the checks after them show that neither
    // altered its arguments or caption.
    auto o = Instance();
    EXPECT_EQ(o->UpdateFromLibrary(), CObjectCtl::kUpdateNotDone);
    ctx.serverThere = true;
    ctx.objectChannels.fillResult = HRESULT(0x80040000u);
    EXPECT_EQ(o->UpdateFromLibrary(), CObjectCtl::kUpdateNotDone);
    ctx.objectChannels.fillResult = S_OK;
    EXPECT_EQ(Channels(*o), (std::vector<uint16_t>{10, 12}));
    EXPECT_EQ(o->Caption(), QStringLiteral("Mine"));

    ctx.library.pattern = nullptr;
    EXPECT_EQ(o->UpdateFromLibrary(), CObjectCtl::kUpdateNoPattern);
    EXPECT_EQ(o->DynamicChildren().size(), 1u);
}

TEST_F(LibraryUpdateTest, WindowedInstancesKeepTheirWindowAndBlocksTheirBinding) {
    auto windowed = Instance();
    windowed->SetWindowOptions(CObjectCtl::kWindowShown | CObjectCtl::kWindowMinimizeBox);
    windowed->SetWindowStyle(0x12340000);
    ASSERT_EQ(windowed->UpdateFromLibrary(), CObjectCtl::kUpdateDone);
    EXPECT_EQ(windowed->Caption(), QStringLiteral("Mine"));
    EXPECT_EQ(windowed->WindowOptions(), CObjectCtl::kWindowShown | CObjectCtl::kWindowMinimizeBox);
    // The children stay in the window's own coordinates.
    EXPECT_EQ(Forms(*windowed)[1]->ItemRect(), CRect(10, 0, 20, 10));

    auto block = Instance(CObjectCtl::kBlock);
    // 44 is in no source list and in no pattern form, so the forms can get it only from the block
    // itself.
    block->SetChannel(44);
    block->SetAttribute(6);
    ASSERT_EQ(block->UpdateFromLibrary(), CObjectCtl::kUpdateDone);
    EXPECT_EQ(block->ObjectKind(), CObjectCtl::kBlock);
    EXPECT_EQ(block->SourceId(), 1);
    EXPECT_EQ(block->Channel(), 44);
    EXPECT_EQ(block->Attribute(), 6);
    // The block's forms show its channel again.
    EXPECT_EQ(Forms(*block)[0]->Channel(), 44);
}

}  // namespace
