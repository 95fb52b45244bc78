// "Combine similar screens" of a join: the forms of the other node's
// screen appended to the screen of the same name, every id taken, at three
// sizes, against a plain move of the same forms into the screen; and the
// like-named join, many screens of one name combined into one screen.

#include <memory>

#include "bench/benchkit.h"
#include "items/objectctl.h"
#include "project/node.h"
#include "project/projectjoin.h"
#include "project/screen.h"

namespace bench {
namespace {

// A screen of n dynamic forms with the ids 0 .. n-1.
std::unique_ptr<CScreen> IdScreen(IItemContext* ctx, int n) {
    auto screen = std::make_unique<CScreen>(ctx);
    screen->SetItemIdCounter(uint32_t(n));
    for (int i = 0; i < n; ++i) {
        auto form = std::make_unique<CObjectCtl>(ctx);
        form->SetObjectKind(CObjectCtl::kObject);
        form->SetItemId(i);
        screen->Root().AddChild(std::move(form), false);
    }
    return screen;
}

// A node of n screens "Screen 1" .. "Screen n" of forms forms each, in
// groups of 50, numbered from first.
std::unique_ptr<CNode> ScreensNode(IItemContext* ctx, int n, int forms, uint32_t first) {
    auto node = std::make_unique<CNode>(ctx);
    for (int s = 0; s < n; ++s) {
        if (s % 50 == 0) node->AddGroup(QStringLiteral("Group %1").arg(s / 50));
        std::unique_ptr<CScreen> screen = IdScreen(ctx, forms);
        screen->SetNumber(first + uint32_t(s));
        screen->SetName(QStringLiteral("Screen %1").arg(s + 1));
        node->AddScreen(node->Groups().back(), std::move(screen));
    }
    node->SetScreenCounter(first + uint32_t(n) - 1);
    return node;
}

}  // namespace

void Join(const Options& o, Report& report) {
    BenchContext ctx;
    double perFormAtFirst = 0;
    for (const int n : {378, 1458, 2898}) {
        std::unique_ptr<CScreen> own;
        std::unique_ptr<CScreen> other;
        const auto prepare = [&] {
            own = IdScreen(&ctx, n);
            other = IdScreen(&ctx, n);
        };
        const double ours = MedianMs(
            o.runs, [&] { own->MergeChildrenFrom(*other); }, prepare);
        const double plain = MedianMs(
            o.runs,
            [&] {
                for (auto& form : other->Root().TakeChildren(false))
                    own->Root().AddChild(std::move(form), false);
            },
            prepare);
        const double perForm = ours / n;
        if (perFormAtFirst == 0) perFormAtFirst = perForm;
        report.Add({QStringLiteral("combine a screen of %1 forms").arg(n), ours, plain,
                    QStringLiteral("ms"), QString(),
                    QStringLiteral("%1 forms into %1, every id taken; baseline: the same forms "
                                   "moved without ids; %2x the per-form time at 378")
                        .arg(n)
                        .arg(perForm / perFormAtFirst, 0, 'f', 2)});
    }
    // Nodes of 7,000 screens of 10 forms: half of the other node's names
    // are the node's own (combined), half new (added after its last).
    const int screens = 7000;
    std::unique_ptr<CNode> own;
    std::unique_ptr<CNode> other;
    const auto prepare = [&] {
        own = ScreensNode(&ctx, screens, 10, 1);
        other = ScreensNode(&ctx, screens, 10, 1);
        for (CScreen* s : other->AllScreens())
            if (s->Number() % 2 == 0) s->SetName(s->Name() + QStringLiteral(" new"));
    };
    const double ours = MedianMs(
        o.runs, [&] { own->MergeFrom(*other, MergeMode::CombineSimilar, {}); }, prepare);
    const double plain = MedianMs(
        o.runs,
        [&] {
            CScreenGroup& into = own->Groups().back();
            for (CScreenGroup& g : other->Groups())
                for (auto& s : g.screens) own->AddScreen(into, std::move(s));
        },
        prepare);
    report.Add({QStringLiteral("combine a node of %1 screens").arg(screens), ours, plain,
                QStringLiteral("ms"), QString(),
                QStringLiteral("10 forms a screen, half the names the node's own; baseline: the "
                               "screens moved into the node as they are")});

    // The like-named join: a screen of n forms takes n more from n / 10
    // screens of its name (10 forms each, every id taken), through the
    // node's merge with a progress told as the window's is.
    double perFormAt1k = 0;
    for (const int n : {1000, 4000, 16000}) {
        const int brought = n / 10;
        std::unique_ptr<CNode> into;
        std::unique_ptr<CNode> from;
        const auto prepareNodes = [&] {
            into = std::make_unique<CNode>(&ctx);
            into->AddGroup(QStringLiteral("Main"));
            std::unique_ptr<CScreen> boiler = IdScreen(&ctx, n);
            boiler->SetNumber(1);
            boiler->SetName(QStringLiteral("Boiler"));
            into->AddScreen(into->Groups().back(), std::move(boiler));
            into->SetScreenCounter(1);
            from = ScreensNode(&ctx, brought, 10, 1);
            for (CScreen* s : from->AllScreens()) s->SetName(QStringLiteral("Boiler"));
        };
        NodeMergeHooks hooks;
        hooks.progress = [](size_t, size_t) { return true; };
        const double oursNodes = MedianMs(
            o.runs, [&] { into->MergeFrom(*from, MergeMode::CombineSimilar, hooks); },
            prepareNodes);
        const double plainNodes = MedianMs(
            o.runs,
            [&] {
                CObjectCtl& root = into->AllScreens().front()->Root();
                for (CScreen* s : from->AllScreens())
                    for (auto& form : s->Root().TakeChildren(false))
                        root.AddChild(std::move(form), false);
            },
            prepareNodes);
        const double perForm = oursNodes / n;
        if (perFormAt1k == 0) perFormAt1k = perForm;
        report.Add(
            {QStringLiteral("like-named join of %1 forms").arg(n), oursNodes, plainNodes,
             QStringLiteral("ms"), QStringLiteral("linear: the same per form at every size"),
             QStringLiteral("a screen of %1 forms takes %1 more from %2 screens of its name, "
                            "every id taken; baseline: the same forms moved without ids; "
                            "%3x the per-form time at 1000")
                 .arg(n)
                 .arg(brought)
                 .arg(perForm / perFormAt1k, 0, 'f', 2)});
    }
}

}  // namespace bench
