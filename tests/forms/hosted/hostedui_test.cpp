// "Select ActiveX" and the property pages of a control, as state: which
// classes are listed, which pages a control gets, what Apply does; and the
// binding adapter that a control may ask for.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <bit>

#include "../../blocks/widgettest.h"
#include "forms/hosted/activexpages.h"
#include "forms/hosted/hostedpages.h"
#include "forms/hosted/insertactivexdlg.h"
#include "items/itemfactory.h"
#include "suite/channelbaseserver.h"
#include "tests/forms/hosted/fakehosted.h"

namespace {

class HostedUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        RegisterItemForms();
        RegisterHostedForms();
        // Added to the tests' own components, which the context scanned when it was made, so the
        // registry then offers both kinds.
        m_ctx.registry.ScanFolder(QStringLiteral(SKV_SUITE_COMPONENTS_DIR));
    }
    // Returns the form even if creation failed, because a fatal assertion is not possible in a
    // function with a result. Such a failure is reported here with its reason.
    std::unique_ptr<CActiveXCtl> Make(const CLSID& clsid) {
        auto form = std::make_unique<CActiveXCtl>(&m_ctx);
        form->SetClassId(clsid);
        EXPECT_TRUE(form->CreateControl()) << form->MissingReason().toStdString();
        return form;
    }
    // Asks for the three known classes in a fixed order, so the result does not depend on the
    // order of the pages. A page of another class or a repeated one would not appear here, which
    // is why the test also compares the number of pages.
    static std::vector<CLSID> PageClasses(CActiveXPages& pages) {
        std::vector<CLSID> out;
        for (const CLSID& c : {BindingPageClsid(), DispatchPageClsid(), FormBindingPageClsid()})
            if (pages.Page(c)) out.push_back(c);
        return out;
    }
    FakeHostedContext m_ctx;
};

}  // namespace

TEST_F(HostedUiTest, TheChooserListsControlsOrTheSuitesOwnByName) {
    CInsertActiveXDlg dialog(m_ctx.registry.Classes());
    // Reads the lines anew at each call, so the same lambda serves after every change of the
    // filter.
    const auto names = [&] {
        QStringList out;
        for (const ComponentClassInfo& c : dialog.Lines()) out << c.userType;
        return out;
    };
    EXPECT_TRUE(names().contains(QStringLiteral("Test form-kept control")));
    EXPECT_TRUE(names().contains(QStringLiteral("Pointer device")));
    dialog.SetSuiteOnly(true);
    EXPECT_TRUE(names().contains(QStringLiteral("Pointer device")));
    // The filter does not go by folder: this control comes from the tests' plugin and is still
    // listed with the suite's own.
    EXPECT_TRUE(names().contains(QStringLiteral("Test adapted control")));
    EXPECT_FALSE(names().contains(QStringLiteral("Test form-kept control")));
    dialog.SetSuiteOnly(false);
    EXPECT_TRUE(names().contains(QStringLiteral("Test form-kept control")));
    // No line selected leaves an all-zero class.
    EXPECT_EQ(dialog.Selected(), -1);
    EXPECT_TRUE(dialog.SelectedClass().IsNull());
    dialog.Select(int(names().indexOf(QStringLiteral("Pointer device"))));
    EXPECT_EQ(dialog.SelectedClass(), PointerDeviceClsid());
    // An index past the end must not keep the line chosen before; it counts as no selection.
    dialog.Select(99);
    EXPECT_TRUE(dialog.SelectedClass().IsNull());
}

TEST_F(HostedUiTest, EachControlGetsThePagesThatFitIt) {
    struct Case {
        const char* what;
        CLSID clsid;
        bool listsBindingPage;
        std::vector<CLSID> pages;
    } cases[] = {
        {"one binding",
         testcomponent::SingleClsid(),
         false,
         {BindingPageClsid(), DispatchPageClsid()}},
        // Listed by the control, the binding page comes once.
        {"lists the page",
         testcomponent::SingleClsid(),
         true,
         {BindingPageClsid(), DispatchPageClsid()}},
        {"a list", testcomponent::ListClsid(), false, {DispatchPageClsid()}},
        {"kept by the form", testcomponent::FormKeptClsid(), false, {FormBindingPageClsid()}},
        {"the adapter", testcomponent::AdaptedClsid(), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = Make(c.clsid);
        // Has to be set before the pages are collected, as that is when the control is asked for
        // its list.
        form->Item().Control()->Object()->setProperty("ListsBindingPage", c.listsBindingPage);
        CActiveXPages pages(*form, {});
        // Succeeds for the adapted control too, although it ends up with no page at all.
        ASSERT_TRUE(pages.CollectPages());
        EXPECT_EQ(PageClasses(pages), c.pages);
        EXPECT_EQ(pages.Pages().size(), c.pages.size());
    }
}

TEST_F(HostedUiTest, EveryApplyRecordsOneUndoStepBeforeThePagesApply) {
    auto form = Make(testcomponent::SingleClsid());
    std::vector<ItemBindingRec> seenAtUndo;
    CActiveXPages::Services services;
    // The hook reads the binding at the moment it is called, which shows whether the pages have
    // already applied their changes.
    services.recordUndo = [&] {
        ItemBindingRec b;
        form->Item().Binding()->GetBinding(&b);
        seenAtUndo.push_back(b);
    };
    CActiveXPages pages(*form, services);
    ASSERT_TRUE(pages.CollectPages());
    // The class id passed in determines the page's type, so the downcast needs no check beyond the
    // one for null.
    auto* binding = static_cast<CBindingPage*>(pages.Page(BindingPageClsid()));
    ASSERT_NE(binding, nullptr);
    binding->SetBinding({3, 30, 0, 0});
    pages.Apply();
    pages.Apply();
    // The second Apply has nothing new to write and still records a step: one for each call, not
    // one for each change.
    ASSERT_EQ(seenAtUndo.size(), 2u);
    // 0xFFFF is the channel of an item not yet bound; 30 here would mean the step was recorded too
    // late.
    EXPECT_EQ(seenAtUndo[0].channel, 0xFFFFu);  // the step holds the state before
    ItemBindingRec now;
    form->Item().Binding()->GetBinding(&now);
    EXPECT_EQ(now, (ItemBindingRec{3, 30, 0, 0}));

    auto* properties = static_cast<CDispatchPage*>(pages.Page(DispatchPageClsid()));
    ASSERT_NE(properties, nullptr);
    // The page addresses a property by number, and 7 is the one the control shows as "Setting".
    properties->SetValue(7, QStringLiteral("typed"));
    pages.Apply();
    EXPECT_EQ(form->Item().Control()->Object()->property("Setting").toString(),
              QStringLiteral("typed"));
}

// A binding to no object of the base: the Binding page takes the first one
// shown, and so has changed even when that object has no channels to take.
TEST_F(HostedUiTest, TheBindingPageTakingTheFirstObjectHasChanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("Plant.chb")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Object 9 stands first but has no channels, and object 1 has one. The expected result of 9
    // thus rules out choosing the lowest number or the first object with channels.
    file.write(
        "channelbase 1\nobject 9 \"Spare\"\nobject 1 \"Boiler\"\n"
        "channel 10 \"Temp\" analog\n");
    // Closed before loading, so that buffered text is on disk when the server opens the file.
    file.close();
    ComPtr<CChannelBaseServer> base = MakeCom<CChannelBaseServer>();
    int32_t code = -1;
    ASSERT_EQ(base->LoadChannelBase(1, dir.path(), QStringLiteral("Plant"), &code), S_OK);
    ASSERT_EQ(code, kLoadOk);
    auto form = Make(testcomponent::SingleClsid());
    CActiveXPages::Services services;
    // Held in a variable of its own because the services take a bare pointer, which has to stay
    // valid while the pages are in use.
    const ComPtr<IChannelBase> channels = base.As<IChannelBase>();
    services.channels = channels.Get();
    CActiveXPages pages(*form, services);
    ASSERT_TRUE(pages.CollectPages());
    auto* binding = static_cast<CBindingPage*>(pages.Page(BindingPageClsid()));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->IsPageDirty(), S_FALSE);
    QWidget parent;
    // Showing the page is what makes it take the first object: it is unchanged just before this
    // and changed just after, with no input in between.
    ASSERT_NE(binding->Activate(&parent), nullptr);
    EXPECT_EQ(binding->IsPageDirty(), S_OK);
    pages.Apply();
    ItemBindingRec now;
    form->Item().Binding()->GetBinding(&now);
    EXPECT_EQ(now.sourceId, 9u);
}

TEST_F(HostedUiTest, TheFormBindingPageWritesTheFormsRecords) {
    auto form = Make(testcomponent::FormKeptClsid());
    CActiveXPages pages(*form, {});
    ASSERT_TRUE(pages.CollectPages());
    auto* page = static_cast<CFormBindingPage*>(pages.Page(FormBindingPageClsid()));
    ASSERT_NE(page, nullptr);
    // Applying an untouched page reports that nothing was done and must not replace the form's
    // records with an empty list.
    EXPECT_EQ(page->Apply(), S_FALSE);  // no records: the form's stay
    ControlBindingRec r;
    r.property = 5;
    r.receiveChannel = 20;
    r.flags = ControlBindingRec::kEnabled | ControlBindingRec::kReceive;
    page->Records().push_back(r);
    // The record went straight into the page's own vector, so the page is told of the change here;
    // only then does Apply carry it over.
    page->Changed();
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    pages.Apply();
    ASSERT_EQ(form->Array1().size(), 1u);
    EXPECT_EQ(form->Array1()[0].property, 5);
    EXPECT_TRUE(form->Options() & CActiveXCtl::kOptArray1);
}

TEST_F(HostedUiTest, TheAdapterKeepsTheBindingInTheControlAndPutsItsValues) {
    auto form = Make(testcomponent::AdaptedClsid());
    ASSERT_TRUE(form->Item().AdapterAttached());
    ASSERT_TRUE(form->ControlKeepsBindings());
    // The binding is handed to the form but looked for in the control's properties: the adapter
    // passes it on, source 2 and channel 20.
    form->SetBinding(ChannelBinding{2, 20, 0, 0}, false);
    QObject* control = form->Item().Control()->Object();
    EXPECT_EQ(control->property("BoundChannel").toInt(), 20);
    EXPECT_EQ(control->property("BoundSource").toInt(), 2);
    ChannelSlot slot;
    slot.channel = 20;
    slot.attribute = 0;
    // The form learns from the context which entry is being delivered, so this must name the bound
    // channel, 20, before the value is set.
    m_ctx.slot = slot;
    // Values travel as 32 raw bits, here 0x40D00000 for 6.5. The number is exact in binary, so the
    // control's double can be compared without a tolerance.
    form->SetValue(std::bit_cast<uint32_t>(6.5f), 0);
    EXPECT_DOUBLE_EQ(control->property("Value").toDouble(), 6.5);
    // A refresh event of an adapted control restarts emulation.
    form->Item().ConnectEvents();
    m_ctx.emulating = true;
    QMetaObject::invokeMethod(control, "Refresh");
    // One event gives exactly one request to the document, counted by the fake's list.
    EXPECT_EQ(m_ctx.bindingsChanged.size(), 1u);
}
