// "Combine similar screens" of a join: the forms of the other node's
// screen appended to the screen of the same name, every id taken, at three
// sizes, against a plain move of the same forms into the screen.

#include <memory>

#include "bench/benchkit.h"
#include "items/objectctl.h"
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
}

}  // namespace bench
