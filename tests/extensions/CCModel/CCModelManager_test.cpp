/*
 * Drives the model manager end to end: XML written through file() or taken from fixture files
 * becomes a CCModelClass, the class becomes a CCModel tree, and activating or deactivating that
 * tree calls its components. The tests judge the result by two traces, the log that ProbeComponent
 * keeps of its activations and the lines a LogCapture collects. The probe log and the probe hook
 * are shared by all probes, so a test clears the log just before the step it measures and sets a
 * hook around the walk it wants to interrupt. The later tests check that inheritance, nesting and
 * layout sizes are counted on the class, so that an oversized tree is refused before its models
 * are made.
 */
#include <new>

#include "extensions/CCModel/ModelTestSupport.h"
#include "support/FileWork.h"
#include "support/HostileDocuments.h"
#include "support/ccLoaderLimits.h"

using namespace stage2d_test;
using stage2d::test::LogCapture;

TEST(CCModelManagerPaths, NormalizeGivesOneKeyPerFile)
{
    // The key drops a leading slash and gains ".xml" unless the path already ends in it. The
    // suffix needs something before it, so ".xml" becomes ".xml.xml", and it is matched by case,
    // so "a.XML" becomes "a.XML.xml". An empty path and "/" share the key ".xml".
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"models/base", "models/base.xml"}, {"/models/base", "models/base.xml"},
        {"models/base.xml", "models/base.xml"}, {"/models/base.xml", "models/base.xml"},
        {".xml", ".xml.xml"}, {"a.XML", "a.XML.xml"}, {"", ".xml"}, {"/", ".xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key, CCModelManager::NormalizeFilePath(c.path)) << c.path;
    }
}

TEST_F(ModelTest, AFileLoadsIntoACachedClass)
{
    CCModelClass* cls = manager()->CreateModelClass("/models/base", nullptr);
    ASSERT_TRUE(cls);
    EXPECT_EQ("base", cls->GetName());
    EXPECT_EQ("models/base.xml", cls->GetDocumentPath());
    EXPECT_TRUE(manager()->IsCache("models/base.xml"));
    // The class was loaded as "/models/base"; getting the same pointer for "models/base.xml" shows
    // that both spellings meet in one cache entry.
    EXPECT_EQ(cls, manager()->CreateModelClass("models/base.xml", nullptr));
    EXPECT_TRUE(cls->GetComponentClass("a"));
    EXPECT_TRUE(cls->GetComponentParam("a"));
    EXPECT_TRUE(cls->GetChildClass("shared"));

    // The cache answers without reading: a file gone since is still a class.
    file("gone.xml", "<Root><Model name='first'/></Root>");
    CCModelClass* gone = manager()->CreateModelClass("gone", nullptr);
    ASSERT_TRUE(gone);
    file("gone.xml", "<Root><Model name='second'/></Root>");
    EXPECT_EQ(gone, manager()->CreateModelClass("gone", nullptr));
    // ClearCache normalizes its argument as well: "/gone" drops the entry made for "gone", so the
    // next call reads the rewritten file and finds "second".
    manager()->ClearCache("/gone");
    EXPECT_EQ("second", manager()->CreateModelClass("gone", nullptr)->GetName());

    // Without the cache every call reads the file.
    manager()->EnableCache(false);
    EXPECT_FALSE(manager()->IsCache("gone"));
    // With the cache off, two calls give two separate classes, so code that compares classes by
    // pointer depends on caching being on.
    CCModelClass* once = manager()->CreateModelClass("gone", nullptr);
    CCModelClass* twice = manager()->CreateModelClass("gone", nullptr);
    EXPECT_NE(once, twice);
}

TEST_F(ModelTest, InstancesInheritComponentsParamsAndChildren)
{
    LogCapture log;
    CCModel* model = manager()->CreateModel("models/derived");
    ASSERT_TRUE(model);
    EXPECT_EQ("derived", model->GetName()) << "the most derived class names the model";
    // Creating a model does not start it. Components run once ActivateRecurse is called, the model
    // becomes the root, or it is added to an active parent.
    EXPECT_FALSE(model->IsActivate());

    // Derived components win; base params apply before derived ones.
    auto* a = static_cast<ProbeComponent*>(model->GetComponent("a"));
    auto* b = static_cast<ProbeComponent*>(model->GetComponent("b"));
    ASSERT_TRUE(a && b);
    // The order of the tags is the order of application: what the component itself was given, then
    // the base class's param, then the derived one, so a derived param has the last word.
    EXPECT_EQ((std::vector<std::string>{"base-a", "base-param", "derived-param"}), a->tags);
    // A derived component of the same name replaces the base one whole: b carries the derived tag
    // alone, with nothing merged in from the base.
    EXPECT_EQ((std::vector<std::string>{"derived-b"}), b->tags);
    EXPECT_EQ("a", a->GetName()) << "a param keeps the component's name";
    EXPECT_EQ(model, a->GetModel());
    EXPECT_TRUE(model->GetComponent("Probe")) << "an unnamed component takes the default name";
    auto* ui = dynamic_cast<CCMUIComponent*>(model->GetComponent("panel"));
    ASSERT_TRUE(ui) << "the UI component is named after its layout file";
    EXPECT_EQ(77, ui->GetRootNode()->getTag());
    EXPECT_EQ(ui, model->GetComponentByType("CCMUIComponent"));
    EXPECT_EQ(b, model->GetComponentByType("ProbeComponent")) << "the first added: derived before base";
    // A param that names no existing component is logged and skipped; the model is still made.
    EXPECT_TRUE(log.contains("component not found: missing; its parameters are not applied"));
    EXPECT_TRUE(log.contains("Unknown"));

    // Base children first; a derived child of the same name replaces one.
    ASSERT_TRUE(model->GetChild("baseOnly"));
    CCModel* shared = model->GetChild("shared");
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->GetComponent("s2"));
    EXPECT_FALSE(shared->GetComponent("s"));
    EXPECT_EQ(model, shared->GetParent());
    // The leaf keeps the path of the file that declared it, not that of the base file. CreateChild
    // resolves relative paths against this owner document, so a wrong value here would load
    // children from another folder.
    EXPECT_EQ("models/derived.xml", shared->GetChild("leaf")->GetOwnerDocument());
    EXPECT_EQ(nullptr, model->GetChild("dropped"));

    // Two models of one class: two layout instances.
    CCModel* second = manager()->CreateModel("models/derived");
    auto* ui2 = static_cast<CCMUIComponent*>(second->GetComponent("panel"));
    // A node can have one parent at a time, so two models sharing a layout tree could not both be
    // placed in a scene.
    EXPECT_NE(ui->GetRootNode(), ui2->GetRootNode());
}

TEST_F(ModelTest, ActivationRunsDownAndDeactivationBackUp)
{
    // Two components on the root and a nested child beside a plain one are enough to tell a
    // depth-first walk from a level-by-level one, and a reversed order from a merely bottom-up
    // one.
    file("tree.xml", R"(<Root><Model name="root">
        <Components><Probe name="c1"/><Probe name="c2"/></Components>
        <Childs>
          <Model name="x"><Components><Probe name="cx"/></Components>
            <Childs><Model name="y"><Components><Probe name="cy"/></Components></Model></Childs></Model>
          <Model name="z"><Components><Probe name="cz"/></Components></Model>
        </Childs></Model></Root>)");
    manager()->StartRootModel("tree");
    CCModel* root = manager()->GetRootModel();
    ASSERT_TRUE(root);
    // The started root has an empty name although its file says "root". Its probes therefore log
    // as ".c1", with nothing before the dot.
    EXPECT_EQ("", root->GetName());
    EXPECT_TRUE(root->IsActivate());
    // Going down, a model runs all its components in file order before its first child, and a
    // child's whole subtree finishes before the next sibling: y comes before z.
    EXPECT_EQ(".c1+ .c2+ x.cx+ y.cy+ z.cz+", ProbeComponent::joined());
    EXPECT_EQ(root->FindModel("x/y"), manager()->GetModel("x/y"));

    ProbeComponent::log().clear();
    manager()->EndRootModel();
    // Going up, children are done before their parent's components, y before x and both before c1.
    // Siblings and components keep their file order, so this is not the exact reverse of
    // activation: x still precedes z, and c1 precedes c2.
    EXPECT_EQ("y.cy- x.cx- z.cz- .c1- .c2-", ProbeComponent::joined());
    EXPECT_EQ(nullptr, manager()->GetRootModel());
    EXPECT_EQ(nullptr, manager()->GetModel("x"));
    // Ending when no root is running does nothing.
    manager()->EndRootModel();

    // A bad file still ends the running root and starts none.
    manager()->StartRootModel("tree");
    ProbeComponent::log().clear();
    LogCapture log;
    // The probe log shows the old root fully deactivated even though the new one cannot be loaded,
    // so a failed switch leaves no root at all rather than the previous one.
    manager()->StartRootModel("absent");
    EXPECT_EQ(nullptr, manager()->GetRootModel());
    EXPECT_EQ("y.cy- x.cx- z.cz- .c1- .c2-", ProbeComponent::joined());
    EXPECT_TRUE(log.contains("model not found: \"absent.xml\"")) << log.joined();
    EXPECT_TRUE(log.contains("cannot make the model class absent"));
}

TEST_F(ModelTest, FindModelPaths)
{
    CCModel* root = model("find.xml", R"(<Root><Model name="root"><Childs>
        <Model name="a"><Childs><Model name="b"/><Model name="."/></Childs></Model>
        <Model name="sib"/></Childs></Model></Root>)");
    ASSERT_TRUE(root);
    CCModel* a = root->GetChild("a");
    CCModel* b = a->GetChild("b");
    CCModel* sib = root->GetChild("sib");
    // An empty path is the model itself, ".." climbs and gives null above the root, and a leading
    // "/" starts at the root whatever the starting model. A trailing slash is ignored. "." has no
    // special meaning: "a/./" finds the child that is named ".". In "a//sib" the empty part takes
    // the search back to the root, which is why root's sib is found although a has no such child.
    // Names match direct children, so sib does not find b.
    const struct {
        CCModel* from;
        const char* path;
        CCModel* found;
    } cases[] = {
        {root, "", root},     {root, "..", nullptr},   {b, "/", root},        {b, "/a/b", b},
        {a, "../sib", sib},   {b, "../../sib", sib},   {root, "a/b/", b},     {root, "a/./", a->GetChild(".")},
        {root, "a//sib", sib}, {root, "a/none", nullptr}, {sib, "b", nullptr}, {b, "..", a},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, c.from->FindModel(c.path)) << c.path;
    }
    // A path that leads nowhere gives null here too, so callers need not look up the model first.
    EXPECT_EQ(nullptr, root->FindModelComponent("a/none", "x"));
}

TEST_F(ModelTest, CreateChildResolvesAgainstTheOwnerDocument)
{
    // Two files named child.xml hold differently named classes, "c" and "top". The class name then
    // tells which file a path was resolved to, while the instance name is whatever CreateChild was
    // given.
    file("sub/child.xml", "<Root><Model name='c'/></Root>");
    file("child.xml", "<Root><Model name='top'/></Root>");
    CCModel* parent = model("sub/parent.xml", "<Root><Model name='p'/></Root>");
    ASSERT_TRUE(parent);
    CCModel* child = parent->CreateChild("child", "kid");
    ASSERT_TRUE(child) << "sub/ + child";
    EXPECT_EQ("kid", child->GetName());
    EXPECT_EQ(child, parent->GetChild("kid"));
    EXPECT_EQ("c", child->GetModelClass()->GetName());
    // A leading slash skips the owner's folder: "/child" loads the top-level child.xml and not
    // sub/child.xml.
    EXPECT_EQ("top", parent->CreateChild("/child", "abs")->GetModelClass()->GetName());
    EXPECT_EQ(nullptr, parent->CreateChild("", "none"));

    CCModel* flat = model("flat.xml", "<Root><Model/></Root>");
    EXPECT_EQ("top", flat->CreateChild("child", "k")->GetModelClass()->GetName()) << "no folder: used unchanged";
}

TEST_F(ModelTest, AddingToAnActiveModelActivatesAtOnce)
{
    manager()->StartRootModel("models/base");
    CCModel* root = manager()->GetRootModel();
    ProbeComponent::log().clear();

    ProbeComponent* probe = ProbeComponent::create();
    probe->SetName("late");
    root->AddComponent(probe);
    // Exactly one entry: only the new component is activated, and the components already running
    // on the root are not called again.
    EXPECT_EQ(".late+", ProbeComponent::joined());
    root->RemoveComponent("late");
    EXPECT_EQ(".late+ .late-", ProbeComponent::joined());
    EXPECT_EQ(nullptr, probe->GetModel());

    // A child added while the parent activates its components is left to
    // the parent's child pass.
    root->RemoveAllChild();
    root->RemoveAllComponent();
    manager()->EndRootModel();
    CCModel* fresh = manager()->CreateModel("models/base");
    ProbeComponent::log().clear();
    ProbeComponent::hook() = [](ProbeComponent* p, bool on) {
        // The test on the model's name matters because extra is built from the same file and has
        // an "a" of its own. Without it, activating extra would add another extra, which would add
        // another in turn.
        if (on && p->GetName() == "a" && p->GetModel()->GetName() == "base") {
            CCModel* extra = manager()->CreateModel("models/base");
            extra->SetName("extra");
            extra->RemoveAllChild();
            p->GetModel()->AddChild(extra);
        }
    };
    fresh->ActivateRecurse(true);
    ProbeComponent::hook() = nullptr;
    // Had AddChild activated extra on the spot, extra.a+ would stand before base.b+. It comes last
    // instead, and once, because the parent's child pass reaches it after shared and baseOnly.
    EXPECT_EQ("base.a+ base.b+ shared.s+ baseOnly.o+ extra.a+ extra.b+", ProbeComponent::joined());

    // RemoveAllChild also takes children added while it runs.
    int added = 0;
    ProbeComponent::hook() = [&added, fresh](ProbeComponent* p, bool on) {
        // The counter moves only when an "s" is deactivated, and the child is added on the first
        // of these. The final value of 1 therefore also shows that shared was deactivated once,
        // not again after the list changed.
        if (!on && p->GetName() == "s" && added++ == 0) {
            fresh->AddChild(bareModel("again"));
        }
    };
    fresh->RemoveAllChild();
    EXPECT_EQ(nullptr, fresh->GetChild("again"));
    EXPECT_EQ(1, added);
    fresh->ActivateRecurse(false);
}

TEST_F(ModelTest, MovingKeepsWhatAModelHoldsAndReplacingGoesThroughRemove)
{
    manager()->StartRootModel("models/base");
    CCModel* root = manager()->GetRootModel();
    CCModel* other = manager()->CreateModel("models/base");
    // Both models come from the same file, so the new name is what tells their probes apart in the
    // log: ".a" belongs to the root, "other.a" to this one.
    other->SetName("other");
    other->RemoveAllChild();
    root->AddChild(other);
    CCModel* shared = root->GetChild("shared");
    // The test looks at shared after other has let go of it, so it holds its own reference until
    // the release below.
    shared->retain();
    ProbeComponent::log().clear();

    // Moved from one active parent to another: deactivated, reactivated,
    // with its components.
    other->AddChild(shared);
    EXPECT_EQ(other, shared->GetParent());
    EXPECT_EQ(nullptr, root->GetChild("shared"));
    EXPECT_TRUE(shared->GetComponent("s"));
    EXPECT_TRUE(shared->IsActivate());
    EXPECT_EQ("shared.s- shared.s+", ProbeComponent::joined());

    // Replaced by another of the same name: the old one is deactivated and
    // unlinked.
    CCModel* replacement = bareModel("shared");
    ProbeComponent::log().clear();
    other->AddChild(replacement);
    // The replacement adds nothing to the log, which leaves the old child's deactivation as the
    // single entry.
    EXPECT_EQ("shared.s-", ProbeComponent::joined());
    EXPECT_EQ(nullptr, shared->GetParent());
    EXPECT_FALSE(shared->IsActivate());
    EXPECT_TRUE(shared->GetComponent("s")) << "not cleaned up";
    shared->release();

    // The same for components.
    ProbeComponent* a = static_cast<ProbeComponent*>(root->GetComponent("a"));
    a->retain();
    ProbeComponent::log().clear();
    other->AddComponent(a);
    EXPECT_EQ(other, a->GetModel());
    EXPECT_EQ(nullptr, root->GetComponent("a"));
    // The move has three steps in a fixed order: a leaves the root and is deactivated there, the
    // component that other already held under that name is deactivated, and then a is activated in
    // its new model.
    EXPECT_EQ(".a- other.a- other.a+", ProbeComponent::joined()) << "moved, and other's own a replaced";
    ProbeComponent* newA = ProbeComponent::create();
    newA->SetName("a");
    ProbeComponent::log().clear();
    other->AddComponent(newA);
    // The first entry is the moved a on its way out, the second is newA; both carry the same name.
    EXPECT_EQ("other.a- other.a+", ProbeComponent::joined());
    EXPECT_EQ(nullptr, a->GetModel());
    a->release();

    // A model cannot become its own descendant.
    LogCapture log;
    // other is a child of root, so this call would close a loop in which a recursive walk has no
    // end. It is refused with a log line and root stays without a parent.
    other->AddChild(root);
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_TRUE(log.contains("CCModel::AddChild"));
}

TEST_F(ModelTest, ADeadModelLeavesNoBackLinks)
{
    CCModel* parent = manager()->CreateModel("models/base");
    CCModel* child = parent->GetChild("shared");
    CCModelComponent* component = parent->GetComponent("a");
    child->retain();
    component->retain();
    // Emptying the pool drops the last reference to the parent, which is destroyed while the two
    // retained parts live on. The pointer parent must not be used after this line.
    CCPoolManager::sharedPoolManager()->pop();
    EXPECT_EQ(nullptr, child->GetParent());
    EXPECT_EQ(nullptr, component->GetModel());
    // With no model to ask, these lookups answer null instead of following a stale pointer.
    EXPECT_EQ(nullptr, component->GetParentComponent("a"));
    EXPECT_EQ(nullptr, component->FindModel(""));
    child->release();
    component->release();
}

TEST_F(ModelTest, ActivationAskedForDuringAWalkRunsWhenItEnds)
{
    manager()->StartRootModel("models/base");
    CCModel* root = manager()->GetRootModel();
    CCModel* shared = root->GetChild("shared");
    shared->retain();
    // The second argument, false, takes the child out without cleaning it up: its probe "s" is
    // still there to be activated when the child is added again.
    root->RemoveChild("shared", false);
    ProbeComponent::log().clear();

    // Taken out of its active parent from inside its own activation.
    ProbeComponent::hook() = [root](ProbeComponent* p, bool on) {
        if (on && p->GetName() == "s") {
            // This runs inside the activation that AddChild started. The unlinking is asked for
            // mid-walk, and the deactivation it calls for follows once the walk has ended, giving
            // s+ and then s- with nothing skipped.
            root->RemoveChild("shared", false);
        }
    };
    root->AddChild(shared);
    ProbeComponent::hook() = nullptr;
    EXPECT_EQ("shared.s+ shared.s-", ProbeComponent::joined());
    EXPECT_FALSE(shared->IsActivate());
    EXPECT_EQ(nullptr, shared->GetParent());
    shared->release();

    // A root switch asked for by a component waits for the walk.
    file("next.xml", "<Root><Model name='next'><Components><Probe name='n'/></Components></Model></Root>");
    manager()->EndRootModel();
    ProbeComponent::log().clear();
    ProbeComponent::hook() = [](ProbeComponent* p, bool on) {
        if (on && p->GetName() == "a") {
            manager()->StartRootModel("next");
            // The request is only noted at this point: the walk goes on over the old root, which
            // must stay in place until it is done.
            EXPECT_EQ("base", manager()->GetRootModel()->GetModelClass()->GetName());
        }
    };
    manager()->StartRootModel("models/base");
    ProbeComponent::hook() = nullptr;
    EXPECT_EQ("next", manager()->GetRootModel()->GetModelClass()->GetName());
    // The base root is first activated in full, down to baseOnly.o, then deactivated in full, and
    // only then does next start. No component is left half way by the switch.
    EXPECT_EQ(".a+ .b+ shared.s+ baseOnly.o+ shared.s- baseOnly.o- .a- .b- .n+", ProbeComponent::joined());

    // An end asked for during the deactivation walk of the root is harmless.
    ProbeComponent::hook() = [](ProbeComponent*, bool on) {
        // Each deactivated component asks to end the root that is already ending. The nested call
        // must neither start a second walk nor release the root twice.
        if (!on) {
            manager()->EndRootModel();
        }
    };
    manager()->EndRootModel();
    ProbeComponent::hook() = nullptr;
    EXPECT_EQ(nullptr, manager()->GetRootModel());
}

// A component that throws (out of memory, say) ends the activation walk:
// the walk is over however it was left, and the model activates and
// deactivates as usual after.
TEST_F(ModelTest, AnActivationWalkLeftByAnExceptionIsOver)
{
    file("thrown.xml",
         R"(<Root><Model name="m"><Components><Probe name="a"/><Probe name="b"/></Components></Model></Root>)");
    CCModel* model = manager()->CreateModel("thrown");
    ASSERT_TRUE(model);
    ProbeComponent::log().clear();
    // The hook throws on its first call alone, so a's activation is cut short and b is not
    // reached; later walks pass through the hook unharmed.
    bool armed = true;
    ProbeComponent::hook() = [&armed](ProbeComponent*, bool) {
        if (armed) {
            armed = false;
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(model->ActivateRecurse(true), std::bad_alloc);
    ProbeComponent::hook() = nullptr;
    EXPECT_FALSE(CCModel::IsActivateWalkRunning());
    // Both marks of a running walk have to be undone while the exception unwinds. If one stayed
    // set, later activations and root switches would wait for a walk that cannot end.
    EXPECT_EQ(0, model->GetActivateState());
    ProbeComponent::log().clear();
    model->ActivateRecurse(false);
    // Two entries, one for a and one for b: the interrupted model counts as active, so the
    // deactivation visits both components, including the one that the activation did not reach.
    EXPECT_EQ(2u, ProbeComponent::log().size()) << ProbeComponent::joined();
    model->ActivateRecurse(true);
    EXPECT_EQ(4u, ProbeComponent::log().size()) << ProbeComponent::joined();
}

// An activation walk that an exception ends (out of memory, say) leaves no
// walk marked: the model deactivates at once, and a root switch is not held
// back for a walk that is over.
TEST_F(ModelTest, AnActivationWalkEndedByAnExceptionLeavesNoMark)
{
    manager()->StartRootModel("models/base");
    CCModel* root = manager()->GetRootModel();
    CCModel* shared = root->GetChild("shared");
    shared->retain();
    root->RemoveChild("shared", false);
    ProbeComponent::hook() = [](ProbeComponent* p, bool on) {
        if (on && p->GetName() == "s") {
            throw std::bad_alloc();
        }
    };
    // The exception passes through AddChild after the child has been linked, so shared stays a
    // child of root; the RemoveChild below finds it and deactivates it.
    EXPECT_THROW(root->AddChild(shared), std::bad_alloc);
    ProbeComponent::hook() = nullptr;

    ProbeComponent::log().clear();
    root->RemoveChild("shared", false);
    EXPECT_EQ("shared.s-", ProbeComponent::joined());
    EXPECT_FALSE(shared->IsActivate());
    shared->release();

    file("next.xml", "<Root><Model name='next'><Components><Probe name='n'/></Components></Model></Root>");
    manager()->StartRootModel("next");
    // Read straight after the call, the root is already the new one, so the switch was carried out
    // at once and not kept for later.
    EXPECT_EQ("next", manager()->GetRootModel()->GetModelClass()->GetName());
}

TEST_F(ModelTest, InheritCyclesAreReportedNotFollowed)
{
    LogCapture log;
    CCModelClass* a = manager()->CreateModelClass("models/cycle_a", nullptr);
    ASSERT_TRUE(a);
    EXPECT_TRUE(log.contains("the model file models/cycle_a.xml inherits in a cycle"));
    ASSERT_TRUE(a->GetInherit());
    // The chain is cut at the link that would close it: cycle_a inherits the other class, which
    // inherits nothing. Both files still contribute, as the components pa and pb show.
    EXPECT_EQ(nullptr, a->GetInherit()->GetInherit());
    CCModel* model = dynamic_cast<CCModel*>(a->CreateInstance(nullptr));
    EXPECT_TRUE(model->GetComponent("pa") && model->GetComponent("pb"));

    CCModelClass* self = manager()->CreateModelClass("models/cycle_self", nullptr);
    ASSERT_TRUE(self);
    EXPECT_EQ(nullptr, self->GetInherit());
    EXPECT_TRUE(log.contains("the model file models/cycle_self.xml inherits in a cycle"));

    // Classes put together by hand are refused too.
    CCModelClass* x = CCModelClass::create();
    CCModelClass* y = CCModelClass::create();
    x->SetInherit(y);
    // x already inherits y, so this second link would close the loop. SetInherit drops it and
    // leaves y without a base.
    y->SetInherit(x);
    EXPECT_EQ(nullptr, y->GetInherit());
}

TEST_F(ModelTest, BadFilesAndComponentsAreReportedAndSkipped)
{
    LogCapture log;
    file("empty.xml", "<Root version='2'/>");
    EXPECT_EQ(nullptr, manager()->CreateModelClass("empty", nullptr));
    // A Root that holds no Model gives no class, yet it is not reported as a failed load; broken
    // XML, further down, is.
    EXPECT_FALSE(log.contains("empty.xml failed")) << log.joined();
    file("other.xml", "<Model name='x'/>");
    EXPECT_EQ(nullptr, manager()->CreateModelClass("other", nullptr));
    file("broken.xml", "<Root><Model>");
    EXPECT_EQ(nullptr, manager()->CreateModelClass("broken", nullptr));
    EXPECT_TRUE(log.contains("loading the model file broken.xml failed"));

    // Of the five components only "ok" can be made: p is told to fail, Nope is an unknown element,
    // and neither UI names a layout. Each failure costs that one component and not the model, and
    // a component without a name is reported under its element, "UI". The unknown attribute colour
    // is logged as well.
    CCModel* m = model("bad.xml", R"(<Root><Model name="bad" colour="red">
        <Components><Probe name="p" fail="true"/><Probe name="ok"/><Nope/><UI name="noLayout"/><UI/></Components>
        </Model></Root>)");
    ASSERT_TRUE(m);
    EXPECT_TRUE(log.contains("making the component p of the model \"\" failed")) << "the model is not named yet";
    EXPECT_TRUE(log.contains("making the component noLayout of the model \"\" failed"));
    EXPECT_TRUE(log.contains("making the component UI of the model \"\" failed"));
    EXPECT_TRUE(log.contains("colour"));
    EXPECT_TRUE(log.contains("Nope"));
    EXPECT_TRUE(m->GetComponent("ok"));
    EXPECT_EQ(nullptr, m->GetComponent("p"));
}

// A model whose panel's layout is broken XML, made over and over (a frame
// timer's): the layout's failure is said by the first making only; the
// later ones read nothing and say nothing, of the layout or of the panel.
TEST_F(ModelTest, APanelWhoseLayoutFailedIsSaidOnce)
{
    file("broken_panel.xml", "<UI><Node></UI>");
    file("hud.xml", R"(<Root><Model name="hud"><Components><UI name="panel" type="broken_panel"/></Components>
        </Model></Root>)");
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // Made anew in each round, so the check for silence in the later rounds does not see what
        // the first one logged.
        LogCapture log;
        const stage2d::test::FileWork before = stage2d::test::fileWorkNow();
        CCModel* m = manager()->CreateModel("hud");
        ASSERT_TRUE(m);
        EXPECT_EQ(nullptr, m->GetComponent("panel"));
        if (n == 0) {
            EXPECT_TRUE(log.contains("broken_panel.xml")) << log.joined();
        } else {
            // Zero bytes covers both files: hud.xml is answered from the class cache, and the
            // layout that failed is remembered rather than tried again.
            EXPECT_EQ(0u, stage2d::test::fileWorkSince(before).files.bytes) << "nothing read again";
            EXPECT_TRUE(log.all().empty()) << log.joined();
        }
    }
}

TEST_F(ModelTest, LayoutComponentsInstanceOnceAndLetGoOnDeactivation)
{
    // The doubled suffix is deliberate. A layout type of "ui/double.xml" is looked up as
    // "ui/double.xml.xml", unlike a model path, where an ending of ".xml" is left as it is.
    file("ui/double.xml.xml", "<UI><Node tag='5'/></UI>");
    file("uim.xml", R"(<Root><Model name="m"><Components>
        <UI name="panel" type="/models/ui/panel"/><UI name="twice" type="ui/double.xml"/></Components></Model></Root>)");
    manager()->StartRootModel("uim");
    CCModel* root = manager()->GetRootModel();
    auto* panel = static_cast<CCMUIComponent*>(root->GetComponent("panel"));
    ASSERT_TRUE(panel);
    CCNode* node = panel->GetRootNode();
    EXPECT_EQ(nullptr, node->getParent()) << "the scripts place it";
    EXPECT_EQ(1u, node->getChildrenCount());
    auto* twice = static_cast<CCMUIComponent*>(root->GetComponent("twice"));
    ASSERT_TRUE(twice) << "\".xml\" is always appended";
    EXPECT_EQ(5, twice->GetRootNode()->getTag());

    CCNode* scene = CCNode::create();
    scene->addChild(node);
    manager()->EndRootModel();
    // Deactivation takes the layout out of the scene it was placed in, but the component keeps the
    // node, so it can be placed again.
    EXPECT_EQ(nullptr, node->getParent());
    EXPECT_EQ(node, panel->GetRootNode());
    // A second deactivation, with the node already detached, has to be harmless.
    panel->Activate(false);
}

namespace {

// Counts the model and its descendants named c0 up to fanout - 1, the names the generated files
// use. Children under other names are not counted.
unsigned int modelCount(CCModel* model, int fanout)
{
    unsigned int n = 1;
    for (int i = 0; i < fanout; ++i) {
        if (CCModel* child = model->GetChild("c" + std::to_string(i))) {
            n += modelCount(child, fanout);
        }
    }
    return n;
}

} // namespace

TEST_F(ModelTest, AChainOfModelFilesIsCountedBeforeAnyModelIsMade)
{
    static_assert(stage2d::kModelMaxInstanceObjects == 100000, "the log line below names the limit");
    for (const auto& f : hostile::modelFileChain("chain", 10, 6)) {
        file(f.first, f.second);
    }
    LogCapture log;
    CCModelClass* cls = manager()->CreateModelClass("chain6", nullptr);
    ASSERT_TRUE(cls) << "reading never expands the classes";
    // Each file has ten children that inherit the file before, so chain6 stands for 1 + 10 + 100 +
    // ... + 1,000,000 = 1,111,111 models. The number comes from the class, without making one of
    // them.
    EXPECT_EQ(1111111u, cls->GetInstanceObjectCount());
    EXPECT_EQ(nullptr, manager()->CreateModel("chain6"));
    EXPECT_TRUE(log.contains("CCModelClass: one instance would make more than 100000 models and components; not made"))
        << log.joined();
    manager()->StartRootModel("chain6");
    EXPECT_EQ(nullptr, manager()->GetRootModel());

    // A shorter chain of the same files still loads.
    CCModel* model = manager()->CreateModel("chain2");
    ASSERT_TRUE(model);
    // 1 + 10 + 100 models, far below the limit, although these files belong to the chain that was
    // refused.
    EXPECT_EQ(111u, modelCount(model, 10));
}

// Models reach as deep as kPrototypeMaxDepth (128): a chain of model files
// each with a child inheriting the file before is refused one level past it,
// with one line.
TEST_F(ModelTest, ModelsNestedPastTheirDepthAreRefusedWithALine)
{
    static_assert(stage2d::kPrototypeMaxDepth == 128, "the line below names it");
    for (const auto& f : hostile::modelFileChain("deep", 1, 100)) {
        file(f.first, f.second);
    }
    LogCapture log;
    // each file a model and its child: 2 x 63 + 1 deep
    ASSERT_TRUE(manager()->CreateModel("deep63"));
    EXPECT_TRUE(log.all().empty()) << log.joined();
    // deep63 reaches 127 levels and fits; deep64 would reach 2 x 64 + 1 = 129 and does not. No
    // file of this chain lands on 128 itself.
    EXPECT_EQ(nullptr, manager()->CreateModel("deep64"));
    EXPECT_EQ(nullptr, manager()->CreateModel("deep100"));
    // One line for each of the two refused calls, not one for each level past the limit.
    EXPECT_EQ(2, log.count("CCModelClass: one instance would nest its models more than 128 deep; not made"))
        << log.joined();
}

unsigned int nodeCount(CCNode* node)
{
    unsigned int n = 1;
    for (unsigned int i = 0; i < node->getChildrenCount(); ++i) {
        n += nodeCount(static_cast<CCNode*>(node->getChildren()->objectAtIndex(i)));
    }
    return n;
}

unsigned int layoutNodeCount(CCModel* model, int fanout)
{
    // The component has no name in the file and so goes by its layout's, "wide". A model without
    // it adds no nodes of its own, but its children are still visited.
    auto* ui = dynamic_cast<CCMUIComponent*>(model->GetComponent("wide"));
    unsigned int n = ui && ui->GetRootNode() ? nodeCount(ui->GetRootNode()) : 0;
    for (int i = 0; i < fanout; ++i) {
        if (CCModel* child = model->GetChild("c" + std::to_string(i))) {
            n += layoutNodeCount(child, fanout);
        }
    }
    return n;
}

TEST_F(ModelTest, LayoutsOfAllComponentsOfATreeAreCountedTogether)
{
    static_assert(stage2d::kLayoutMaxInstanceNodes == 100000, "the log line below names the limit");
    const char* const refused = "CCModelClass: one instance would make more than 100000 layout nodes; not made";
    // Each leaf model of the tree has a layout component; the models and
    // the layout are each well inside their own limits.
    struct Case {
        int modelDepth;
        int layoutDepth;
        uint64_t nodes;
        bool made;
    };
    // A layout of depth 2 has 1 + 10 + 100 = 111 nodes, and a model tree of depth 2 has 100
    // leaves: 11,100 nodes, which is allowed. One more layout level gives 100 x 1,111 = 111,100,
    // just past the limit.
    const Case cases[] = {
        {2, 2, 100u * 111u, true},
        {2, 3, 100u * 1111u, false},
        {4, 4, 10000u * 11111u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model depth " + std::to_string(c.modelDepth) + " layout depth " + std::to_string(c.layoutDepth));
        // Every case writes the same file names again, so both the model classes and the layouts
        // have to be forgotten, or a case would be measured on the files of the one before.
        manager()->ClearAllCache();
        CCNodeManager::SharedManager()->ClearAllCache();
        for (const auto& f : hostile::modelFileChain("ui", 10, c.modelDepth, "<Components><UI type=\"wide\"/></Components>")) {
            file(f.first, f.second);
        }
        file("wide.xml", hostile::layoutInheritFanout(10, c.layoutDepth));
        LogCapture log;
        const std::string name = "ui" + std::to_string(c.modelDepth);
        CCModelClass* cls = manager()->CreateModelClass(name, nullptr);
        ASSERT_TRUE(cls);
        // Even the deepest case stays inside the model limit, with 11,111 models and 10,000
        // components, so a refusal below can come only from the layout nodes.
        EXPECT_LE(cls->GetInstanceObjectCount(), stage2d::kModelMaxInstanceObjects);
        EXPECT_EQ(c.nodes, cls->GetInstanceNodeCount());
        CCModel* model = manager()->CreateModel(name);
        if (c.made) {
            ASSERT_TRUE(model);
            EXPECT_EQ(111u, modelCount(model, 10));
            // The count predicted from the classes is compared with the nodes actually made, so
            // the limit is checked against a true number.
            EXPECT_EQ(c.nodes, layoutNodeCount(model, 10));
            EXPECT_FALSE(log.contains(refused));
        } else {
            EXPECT_EQ(nullptr, model);
            EXPECT_TRUE(log.contains(refused)) << log.joined();
        }
    }

    // A layout past its own limit makes no component, and counts nothing
    // here: the model is made without it, as before.
    manager()->ClearAllCache();
    CCNodeManager::SharedManager()->ClearAllCache();
    for (const auto& f : hostile::modelFileChain("ui", 10, 1, "<Components><UI type=\"wide\"/></Components>")) {
        file(f.first, f.second);
    }
    // Depth 6 gives 1,111,111 nodes in one layout, more than a layout may have on its own.
    file("wide.xml", hostile::layoutInheritFanout(10, 6));
    CCModelClass* cls = manager()->CreateModelClass("ui1", nullptr);
    ASSERT_TRUE(cls);
    EXPECT_EQ(0u, cls->GetInstanceNodeCount());
    CCModel* model = manager()->CreateModel("ui1");
    ASSERT_TRUE(model);
    EXPECT_EQ(11u, modelCount(model, 10));
    EXPECT_EQ(0u, layoutNodeCount(model, 10));
}

// What the layouts cost to make is counted over the tree too: 100 models
// with a layout of 100 labels each make 11,100 nodes, but draw 10,000 texts.
TEST_F(ModelTest, LayoutCostsOfAllComponentsOfATreeAreCountedTogether)
{
    static_assert(stage2d::kLayoutMaxInstanceCost == 200000, "the log line below names the limit");
    const char* const refused =
        "CCModelClass: one instance's layouts would cost more than 200000 bare nodes to make; not made";
    // One layout has 100 labels, each costed as 28 bare nodes, and 11 plain nodes above them:
    // 2,811 in all.
    const uint64_t layoutCost = 100u * 28u + 11u;
    for (int depth : {1, 2}) {
        SCOPED_TRACE("model depth " + std::to_string(depth));
        manager()->ClearAllCache();
        CCNodeManager::SharedManager()->ClearAllCache();
        for (const auto& f : hostile::modelFileChain("ui", 10, depth, "<Components><UI type=\"labels\"/></Components>")) {
            file(f.first, f.second);
        }
        file("labels.xml", hostile::layoutInheritFanout(10, 2, "LabelTTF", "text=\"ab\""));
        const std::string name = "ui" + std::to_string(depth);
        CCModelClass* cls = manager()->CreateModelClass(name, nullptr);
        ASSERT_TRUE(cls);
        const uint64_t leaves = depth == 1 ? 10u : 100u;
        EXPECT_EQ(leaves * 111u, cls->GetInstanceNodeCount());
        EXPECT_EQ(leaves * layoutCost, cls->GetInstanceCost());
        // Ten leaves cost 28,110 and fit, so for depth 1 the counts are checked and nothing is
        // made. A hundred leaves cost 281,100 and are refused, although their 11,100 nodes are
        // well inside the node limit.
        if (depth == 2) {
            LogCapture log;
            EXPECT_EQ(nullptr, manager()->CreateModel(name));
            EXPECT_TRUE(log.contains(refused)) << log.joined();
        }
    }
}

TEST_F(ModelTest, ComponentsOfSharedClassesCount)
{
    file("counted.xml", R"(<Root><Model name="m" inherit="/models/base">
        <Components><Probe name="x"/></Components>
        <Childs><Model name="k" inherit="/models/base"/></Childs></Model></Root>)");
    CCModelClass* base = manager()->CreateModelClass("/models/base", nullptr);
    CCModelClass* cls = manager()->CreateModelClass("counted", nullptr);
    ASSERT_TRUE(base && cls);
    // base: its model, two components, two children of one component each
    EXPECT_EQ(7u, base->GetInstanceObjectCount());
    // The inherited seven already include the model itself, so the derived class adds just its
    // probe x. The child k then counts base's seven once more: a class shared by two users is one
    // object in the cache but is instanced for each of them.
    EXPECT_EQ(7u + 1u + 7u, cls->GetInstanceObjectCount());
}
