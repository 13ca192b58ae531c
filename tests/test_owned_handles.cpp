// SPDX-License-Identifier: MIT
// The tests' owning handles: one release per object, at the end of its last
// owner's scope, none for an object handed over, and no pointer taken from a
// temporary handle. A released canvas shows by current_canvas going back to
// null; a second release or a missing one shows in the sanitizer build.
#include "test_support.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

static_assert(!std::is_copy_constructible_v<OwnedCanvas> && !std::is_copy_assignable_v<OwnedCanvas>,
              "two handles never hold one object");
static_assert(std::is_convertible_v<OwnedCanvas&, Canvas*> && std::is_convertible_v<const OwnedCanvas&, Canvas*>,
              "a named handle passes as its pointer");
static_assert(!std::is_convertible_v<OwnedCanvas&&, Canvas*> && !std::is_convertible_v<const OwnedCanvas&&, Canvas*>,
              "a temporary handle's pointer would dangle");

TEST(OwnedHandle, ReleasesItsObjectWhenItLeavesItsScope)
{
    {
        OwnedCanvas canvas = blank_canvas(3, 2);
        ASSERT_EQ(current_canvas, canvas.get());
    }
    EXPECT_EQ(current_canvas, nullptr);
}

TEST(OwnedHandle, AMovedObjectIsReleasedByItsNewOwnerOnly)
{
    OwnedCanvas outer;
    Canvas* made = nullptr;
    {
        OwnedCanvas inner = blank_canvas(3, 2);
        made = inner.get();
        outer = std::move(inner);
        EXPECT_EQ(inner.get(), nullptr);
    }
    EXPECT_EQ(outer.get(), made);
    EXPECT_EQ(current_canvas, made);   // the emptied handle released nothing
    OwnedCanvas moved_again(std::move(outer));
    EXPECT_EQ(outer.get(), nullptr);
    EXPECT_EQ(moved_again.get(), made);
    OwnedCanvas& same = moved_again;
    moved_again = std::move(same);   // assigned to itself, it keeps its object
    EXPECT_EQ(moved_again.get(), made);
    EXPECT_EQ(current_canvas, made);
}

TEST(OwnedHandle, AnObjectHandedOverStaysAlive)
{
    OwnedCanvas canvas = blank_canvas(3, 2);
    Canvas* const made = canvas.get();
    OwnedCanvas taker{canvas.hand_over()};
    EXPECT_EQ(canvas.get(), nullptr);
    EXPECT_EQ(taker.get(), made);
    EXPECT_EQ(current_canvas, made);
}

TEST(OwnedHandle, ResetReleasesTheObjectHeldBefore)
{
    OwnedCanvas older = blank_canvas(3, 2);
    OwnedCanvas newer = blank_canvas(4, 2);   // current_canvas
    Canvas* const kept = older.get();
    newer.reset(older.hand_over());
    EXPECT_EQ(current_canvas, nullptr);       // the newer canvas was released
    EXPECT_EQ(newer.get(), kept);
    EXPECT_EQ(newer->width, 3);
    newer.reset();
    EXPECT_EQ(newer.get(), nullptr);
}
