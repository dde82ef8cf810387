/*
 * Checks the view recycler. Views are filed under their reuse identifier or, lacking one, their
 * class name, and are handed out last in, first out. They are prepared for reuse only on dequeue
 * and only if they ask, and a memory warning drops them all. The last test checks that the
 * recyclable view's constructor keeps its frame and identifier.
 */
#include "networking/uikit/TBViewRecycler.h"

#include <gtest/gtest.h>

#include <array>

#include "networking/uikit/TBRecyclableView.h"
#include "platform/foundation/MemoryWarning.h"
#include "platform/ui/UILabel.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Opts in to prepareForReuse and counts the calls, so a test can see when and how often the
// recycler sends it.
class ResettingView : public TBRecyclableView {
public:
    using TBRecyclableView::TBRecyclableView;
    bool respondsToPrepareForReuse() const override { return true; }
    void prepareForReuse() override { ++prepared; }
    int prepared = 0;
};

TEST(TBViewRecycler, FilesByIdentifierOrClassNameAndHandsOutLastInFirstOut) {
    auto recycler = TBViewRecycler::create();
    auto first = std::make_shared<TBRecyclableView>(std::string("card"));
    auto second = std::make_shared<TBRecyclableView>(std::string("card"));
    auto unnamed = std::make_shared<TBRecyclableView>();
    auto label = std::make_shared<UILabel>();
    for (const auto& view : std::array<std::shared_ptr<UIView>, 4>{first, second, unnamed, label})
        recycler->recycleView(view);

    struct Row {
        const char* identifier;
        std::shared_ptr<UIView> expected;
    };
    // Rows run in order against one recycler, each consuming what it gets. For "card", second
    // comes back before first because it was recycled later, and then nothing is left. The unnamed
    // view is filed as "TBRecyclableView" and the label as "UILabel".
    const std::array rows{Row{"card", second},           Row{"card", first},  Row{"card", nullptr},
                          Row{"TBRecyclableView", unnamed}, Row{"UILabel", label}, Row{"UILabel", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(recycler->dequeueReusableViewWithIdentifier(row.identifier), row.expected);
    }
}

TEST(TBViewRecycler, PreparesOnlyViewsThatAskAndOnlyWhenDequeued) {
    auto recycler = TBViewRecycler::create();
    auto view = std::make_shared<ResettingView>(std::string("row"));
    recycler->recycleView(view);
    // Recycling alone does not prepare the view.
    EXPECT_EQ(view->prepared, 0);
    EXPECT_EQ(recycler->dequeueReusableViewWithIdentifier("row"), view);
    EXPECT_EQ(view->prepared, 1);
    recycler->recycleView(std::make_shared<TBRecyclableView>(std::string("plain")));
    EXPECT_TRUE(recycler->dequeueReusableViewWithIdentifier("plain"));  // no prepareForReuse to send
}

TEST(TBViewRecycler, MemoryWarningDropsEveryKeptView) {
    auto recycler = TBViewRecycler::create();
    recycler->recycleView(std::make_shared<TBRecyclableView>(std::string("card")));
    recycler->recycleView(std::make_shared<UILabel>());
    SimulateMemoryWarning();
    // The checks follow the warning with no run-loop turn, so the recycler must empty during the
    // warning call itself.
    EXPECT_FALSE(recycler->dequeueReusableViewWithIdentifier("card"));
    EXPECT_FALSE(recycler->dequeueReusableViewWithIdentifier("UILabel"));
}

TEST(TBRecyclableView, KeepsItsFrameAndIdentifier) {
    TBRecyclableView view(CGRectMake(4, 5, 60, 70), std::string("tile"));
    EXPECT_EQ(view.frame().size.width, 60);
    EXPECT_EQ(view.frame().origin.y, 5);
    EXPECT_EQ(view.reuseIdentifier().value_or(""), "tile");
}

}  // namespace
