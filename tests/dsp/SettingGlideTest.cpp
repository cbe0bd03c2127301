// The glide that moves a changed setting in equal steps: the number of steps, landing on the
// target bit for bit, and a new target taken on the way.
#include <gtest/gtest.h>

#include "SettingGlide.h"

namespace
{
// Advances until the glide stops; returns the steps taken (at most limit).
int StepsToStop (SettingGlide& glide, int limit)
{
    int steps = 0;
    while (glide.Moving() && steps < limit)
    {
        glide.Advance();
        ++steps;
    }
    return steps;
}
} // namespace

TEST (SettingGlide, LandsOnTheTargetExactlyAfterTheGivenSteps)
{
    struct Case
    {
        float from, to;
        int steps;
    };
    // Targets that equal steps do not reach by adding (0.1 + 0.2 ...), a rise and a fall, one step.
    const Case cases[] = {
        { 0.0f, 0.7f, 3 },
        { 0.1f, 0.3f, 3840 },
        { 20.0f, -20.0f, 3840 },
        { -13.7f, 4.1f, 7 },
        { 1.0f, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " to " << c.to << " in " << c.steps);
        SettingGlide glide;
        glide.JumpTo (c.from);
        ASSERT_TRUE (glide.GlideTo (c.to, c.steps));

        float previous = glide.value;
        for (int i = 1; i < c.steps; ++i)
        {
            glide.Advance();
            ASSERT_TRUE (glide.Moving()) << "step " << i;
            ASSERT_EQ (glide.value > previous, c.to > c.from) << "every step goes the same way";
            previous = glide.value;
        }
        glide.Advance();
        EXPECT_FALSE (glide.Moving());
        EXPECT_TRUE (SameBits (glide.value, c.to));
    }
}

TEST (SettingGlide, TheSameTargetChangesNothingAndANewOneStartsFromWhereTheValueIs)
{
    SettingGlide glide;
    glide.JumpTo (2.0f);
    EXPECT_FALSE (glide.GlideTo (2.0f, 100)) << "no change, no glide";
    EXPECT_FALSE (glide.Moving());

    ASSERT_TRUE (glide.GlideTo (12.0f, 10));
    for (int i = 0; i < 5; ++i)
        glide.Advance();
    EXPECT_FLOAT_EQ (glide.value, 7.0f);

    EXPECT_TRUE (glide.GlideTo (12.0f, 10)) << "the same target again keeps it moving";
    EXPECT_EQ (StepsToStop (glide, 100), 5) << "and does not start it again";

    ASSERT_TRUE (glide.GlideTo (2.0f, 4));
    glide.Advance();
    EXPECT_FLOAT_EQ (glide.value, 9.5f) << "back from 12 in four steps";
    ASSERT_TRUE (glide.GlideTo (-2.0f, 2));
    glide.Advance();
    EXPECT_FLOAT_EQ (glide.value, 3.75f) << "on from 9.5 in two";
    EXPECT_EQ (StepsToStop (glide, 100), 1);
    EXPECT_EQ (glide.value, -2.0f);

    glide.GlideTo (5.0f, 10);
    glide.JumpTo (1.0f);
    EXPECT_FALSE (glide.Moving()) << "a jump ends a glide";
    EXPECT_EQ (glide.value, 1.0f);
    EXPECT_EQ (glide.target, 1.0f);
}
