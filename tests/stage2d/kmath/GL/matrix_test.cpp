/*
 * Checks the matrix stacks at two levels: km_mat4_stack by itself, and the kmGL calls that work on
 * the global model-view, projection and texture stacks. The kmGL calls act on the stack last
 * selected with kmGLMatrixMode, and the tests read results back through kmGLGetMatrix or look at
 * the global stacks' counts and capacities. Those globals outlive a test, so the fixture frees
 * them before and after each one. Calls that must stop the program are run as death tests, and the
 * last test repeats a frame while allocations are refused.
 */
#include <gtest/gtest.h>

#include "kmath/kmath.h"
#include "support/linux/AllocationRefusal.h"

namespace {

// Compares exactly, without a tolerance: saving and restoring a matrix does no arithmetic, so the
// slightest difference is an error.
bool sameMatrix(const kmMat4& a, const kmMat4& b)
{
    for (int i = 0; i < 16; ++i) {
        if (a.mat[i] != b.mat[i]) {
            return false;
        }
    }
    return true;
}

kmMat4 identity()
{
    kmMat4 m;
    kmMat4Identity(&m);
    return m;
}

// Reads the top of the given stack whichever mode is current. The mode must be a known one, since
// kmGLGetMatrix leaves m unset otherwise.
kmMat4 top(kmGLEnum mode)
{
    kmMat4 m;
    kmGLGetMatrix(mode, &m);
    return m;
}

// Each test starts with no stacks and leaves none behind.
class MatrixStackTest : public ::testing::Test {
protected:
    void SetUp() override { kmGLFreeAll(); }
    void TearDown() override { kmGLFreeAll(); }
};

} // namespace

// The stack grows as soon as a push fills the last slot, not when the next push finds no room, so
// there is a free slot after every push. The 30th push therefore takes the capacity from 30 to 80,
// and the 80th to 130.
TEST(Mat4StackTest, GrowsByFiftyWhenFull)
{
    km_mat4_stack s;
    km_mat4_stack_initialize(&s);
    EXPECT_EQ(s.capacity, 30);
    EXPECT_EQ(s.item_count, 0);
    EXPECT_EQ(s.top, nullptr);

    kmMat4 m = identity();
    for (int i = 0; i < 29; ++i) {
        // Element 12 is the x translation; here it numbers the entries, so that they can be told
        // apart after the move.
        m.mat[12] = static_cast<float>(i);
        km_mat4_stack_push(&s, &m);
    }
    EXPECT_EQ(s.item_count, 29);
    EXPECT_EQ(s.capacity, 30);

    m.mat[12] = 29;
    km_mat4_stack_push(&s, &m);
    EXPECT_EQ(s.item_count, 30);
    EXPECT_EQ(s.capacity, 80);
    // Growing may move the storage, so top has to be set again; the old pointer would lead into
    // freed memory.
    EXPECT_EQ(s.top, &s.stack[29]);
    EXPECT_EQ(s.top->mat[12], 29);

    // Contents survive the move.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(s.stack[i].mat[12], static_cast<float>(i));
    }

    // Fifty more pushes on top of the 30 fill slot 80 and bring the second growth.
    for (int i = 30; i < 80; ++i) {
        km_mat4_stack_push(&s, &m);
    }
    EXPECT_EQ(s.capacity, 130);

    km_mat4_stack_pop(&s);
    EXPECT_EQ(s.item_count, 79);
    EXPECT_EQ(s.top, &s.stack[78]);

    km_mat4_stack_release(&s);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.item_count, 0);
    EXPECT_EQ(s.top, nullptr);
}

TEST(Mat4StackTest, PopOfEmptyStackStops)
{
    // The stack is made inside the statement because a death test runs it in a child process.
    EXPECT_DEATH(
        {
            km_mat4_stack s;
            km_mat4_stack_initialize(&s);
            km_mat4_stack_pop(&s);
        },
        "Cannot pop an empty stack");
}

TEST_F(MatrixStackTest, ModelViewPastThirtyEntries)
{
    kmGLMatrixMode(kmGLModeModelView);
    // Selecting a mode builds the stacks, each with an identity at its base, so the count starts
    // at 1 and 28 pushes make 29.
    ASSERT_EQ(modelview_matrix_stack.item_count, 1);
    for (int i = 0; i < 28; ++i) {
        kmGLPushMatrix();
    }
    EXPECT_EQ(modelview_matrix_stack.capacity, 30);

    // The 29th push fills the 30th slot and grows the storage.
    kmGLPushMatrix();
    // Translating right after the growth shows that the current matrix is the one in the new
    // storage.
    kmGLTranslatef(5, 6, 7);
    EXPECT_EQ(modelview_matrix_stack.item_count, 30);
    EXPECT_EQ(modelview_matrix_stack.capacity, 80);
    EXPECT_EQ(top(kmGLModeModelView).mat[12], 5);

    // Go well past it, then unwind back to the base identity.
    for (int i = 0; i < 100; ++i) {
        kmGLPushMatrix();
        kmGLTranslatef(1, 0, 0);
    }
    // 30 + 100 = 130 entries. The capacity goes from 80 to 130 at the 80th entry and to 180 at the
    // 130th. The x translation adds up to 5 + 100 * 1 = 105.
    EXPECT_EQ(modelview_matrix_stack.item_count, 130);
    EXPECT_EQ(modelview_matrix_stack.capacity, 180);
    EXPECT_EQ(top(kmGLModeModelView).mat[12], 105);
    for (int i = 0; i < 129; ++i) {
        kmGLPopMatrix();
    }
    EXPECT_EQ(modelview_matrix_stack.item_count, 1);
    EXPECT_TRUE(sameMatrix(top(kmGLModeModelView), identity()));
}

TEST_F(MatrixStackTest, PushTransformPopRestoresExactly)
{
    kmGLMatrixMode(kmGLModeModelView);
    kmGLRotatef(33, 0.3f, 0.4f, 1);
    kmGLScalef(1.5f, 0.25f, 1);
    const kmMat4 before = top(kmGLModeModelView);

    kmGLPushMatrix();
    kmGLTranslatef(1, 2, 3);
    EXPECT_FALSE(sameMatrix(top(kmGLModeModelView), before));
    kmGLPopMatrix();
    EXPECT_TRUE(sameMatrix(top(kmGLModeModelView), before));
}

TEST_F(MatrixStackTest, OperationsMultiplyOnTheRight)
{
    kmGLMatrixMode(kmGLModeModelView);
    kmGLLoadIdentity();
    kmGLTranslatef(10, 0, 0);
    kmGLScalef(2, 2, 2);

    kmMat4 m = top(kmGLModeModelView);
    // The scale turns (1, 1, 0) into (2, 2, 0) and the translation then adds 10 to x. The other
    // order would give x = (1 + 10) * 2 = 22.
    kmVec3 p = {1, 1, 0}, out;
    kmVec3TransformCoord(&out, &p, &m);
    // Scale first, then translate.
    EXPECT_EQ(out.x, 12);
    EXPECT_EQ(out.y, 2);

    kmMat4 extra;
    kmMat4Translation(&extra, 0, 5, 0);
    kmGLMultMatrix(&extra);
    m = top(kmGLModeModelView);
    kmVec3TransformCoord(&out, &p, &m);
    // The newest factor meets the point first: y = (1 + 5) * 2 = 12.
    EXPECT_EQ(out.y, 12);

    kmMat4 loaded;
    kmMat4Scaling(&loaded, 3, 3, 3);
    kmGLLoadMatrix(&loaded);
    EXPECT_TRUE(sameMatrix(top(kmGLModeModelView), loaded));
    kmGLLoadIdentity();
    EXPECT_TRUE(sameMatrix(top(kmGLModeModelView), identity()));
}

TEST_F(MatrixStackTest, RotatefUsesDegrees)
{
    kmGLMatrixMode(kmGLModeModelView);
    kmGLRotatef(90, 0, 0, 1);
    kmMat4 m = top(kmGLModeModelView);
    kmVec3 x = {1, 0, 0}, out;
    kmVec3TransformCoord(&out, &x, &m);
    // The angle is about 0.000026 short of pi/2 and x comes out near that, so the tolerance has to
    // be wider than for an exact quarter turn.
    EXPECT_NEAR(out.x, 0, 1e-4);
    EXPECT_NEAR(out.y, 1, 1e-4);
    // 90 x 0.017453 falls just short of pi/2.
    EXPECT_GT(out.x, 0);
}

TEST_F(MatrixStackTest, StacksAreIndependentAndGetMatrixReadsAnyMode)
{
    kmMat4 proj;
    kmMat4OrthographicProjection(&proj, 0, 640, 0, 960, -1, 1);

    kmGLMatrixMode(kmGLModeProjection);
    kmGLLoadMatrix(&proj);
    kmGLMatrixMode(kmGLModeModelView);
    kmGLTranslatef(3, 4, 0);

    // Model-view is current here, yet the other two stacks can be read and have not picked up the
    // translation.
    EXPECT_TRUE(sameMatrix(top(kmGLModeProjection), proj));
    EXPECT_EQ(top(kmGLModeModelView).mat[12], 3);
    EXPECT_TRUE(sameMatrix(top(kmGLModeTexture), identity()));

    // An unknown mode leaves the output alone.
    kmMat4 untouched = proj;
    kmGLGetMatrix(0x1234, &untouched);
    EXPECT_TRUE(sameMatrix(untouched, proj));
}

TEST_F(MatrixStackTest, FreeAllRebuildsOnNextCall)
{
    kmGLMatrixMode(kmGLModeModelView);
    kmGLPushMatrix();
    kmGLTranslatef(9, 9, 9);
    kmGLFreeAll();
    EXPECT_EQ(modelview_matrix_stack.stack, nullptr);

    // Selecting projection rebuilds all three with identities and makes it current.
    kmGLMatrixMode(kmGLModeProjection);
    // The earlier push and translation are gone: each rebuilt stack holds just its base.
    EXPECT_EQ(modelview_matrix_stack.item_count, 1);
    EXPECT_EQ(projection_matrix_stack.item_count, 1);
    EXPECT_EQ(texture_matrix_stack.item_count, 1);
    kmGLTranslatef(1, 0, 0);
    EXPECT_EQ(top(kmGLModeProjection).mat[12], 1);
    EXPECT_TRUE(sameMatrix(top(kmGLModeModelView), identity()));

    // Any other lazily initialising call selects model-view again.
    kmGLFreeAll();
    kmGLPushMatrix();
    EXPECT_EQ(modelview_matrix_stack.item_count, 2);
    EXPECT_EQ(projection_matrix_stack.item_count, 1);
}

TEST_F(MatrixStackTest, MisuseStops)
{
    // Each death test runs in a child process, so stacks built in one do not exist for the next.
    // The translate check below relies on that.
    EXPECT_DEATH(kmGLPopMatrix(), "Cannot Pop empty matrix stack");
    EXPECT_DEATH(kmGLMatrixMode(0x1703), "Invalid matrix mode specified");
    // Translate, rotate and scale do not build the stacks.
    EXPECT_DEATH(kmGLTranslatef(1, 2, 3), "not initialised");
    EXPECT_DEATH(
        {
            kmGLMatrixMode(kmGLModeTexture);
            kmGLPopMatrix();
            kmGLLoadIdentity();
        },
        "empty");
}

// A frame's matrix calls, each of their allocations refused in turn (the
// stacks' making, their growth past thirty and eighty): the frame goes on
// without stopping the program, its pushes and pops stay paired, and the
// next frame, memory back, places everything right.
TEST_F(MatrixStackTest, AFrameRefusedAnyAllocationGoesOnAndTheNextIsRight)
{
    const AllocationRefusal refusal;
    // Without the preloaded refusal there is nothing to test in this process, so the case is
    // handed on to a preloaded run and ends here.
    if (!refusal.preloaded()) {
        AllocationRefusal::runThisCasePreloaded();
        return;
    }
    // Answers the deepest model-view matrix, whose x translation is 100 if every push and
    // translate worked. With the base there are 101 entries, enough to pass both growth points, 30
    // and 80.
    const auto frame = [] {
        kmGLMatrixMode(kmGLModeProjection);
        kmGLLoadIdentity();
        kmGLMatrixMode(kmGLModeModelView);
        kmGLLoadIdentity();
        for (int i = 0; i < 100; ++i) {
            kmGLPushMatrix();
            kmGLTranslatef(1, 0, 0);
        }
        const kmMat4 deepest = top(kmGLModeModelView);
        for (int i = 0; i < 100; ++i) {
            kmGLPopMatrix();
        }
        return deepest;
    };
    const unsigned long swept = AllocationRefusal::sweep([&](unsigned long nth, bool& met) {
        // Starting from no stacks makes every round go through the same allocations, so nth means
        // the same one each time.
        kmGLFreeAll();
        // The refused frame's result is ignored, since its matrices may be wrong; it only has to
        // finish.
        met = refusal.run(nth, [&] { frame(); });
        EXPECT_EQ(frame().mat[12], 100.f);
        // A depth of 1 after both frames shows that a push whose growth was refused still had its
        // matching pop.
        EXPECT_EQ(kmGLCurrentStackDepth(), 1u);
        EXPECT_EQ(top(kmGLModeModelView).mat[12], 0.f);
    });
    // the three stacks' making and two growths
    EXPECT_GE(swept, 6u);
}
