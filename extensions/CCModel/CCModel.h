#ifndef STAGE2D_EXTENSIONS_CCMODEL_CCMODEL_H
#define STAGE2D_EXTENSIONS_CCMODEL_CCMODEL_H

// The model tree: named models holding named components and child models,
// made from prototypes read from model files. Activation runs down the tree
// (components, then children, depth first) and deactivation back up
// (children, then components), telling every component.

#include <set>
#include <string>

#include "CCExtCore/CCCustomClass.h"
#include "cocoa/CCObject.h"

namespace stage2d {

class CCArray;
class CCDictionary;

namespace extension {

class CCModelClass;
class CCModelComponent;

class CCModel : public CCObject {
public:
    // The state of the activation walk in progress on a model.
    enum EActivateState {
        EActivate_None = 0,
        EActivate_ActivateComponents = 1,
        EActivate_ActivateChildren = 2,
        EActivate_DeactivateComponents = 3,
        EActivate_DeactivateChildren = 4,
    };

    static const char MODEL_SPLIT_CHAR = '/';

    CCModel();
    virtual ~CCModel();

    // Only while the model has no parent.
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_strName; }
    CCModel* GetParent() const { return m_pParent; }
    // Writes the link only; the link is cleared when the parent dies.
    void SetParent(CCModel* parent);
    bool IsActivate() const { return m_bActivated; }
    unsigned char GetActivateState() const { return m_activateState; }

    // Once per model.
    void SetModelClass(CCModelClass* cls);
    CCModelClass* GetModelClass() const { return m_pModelClass; }
    // The model file of the nearest model up the tree whose class (or one of
    // its bases) was read from one; empty when none was.
    std::string GetOwnerDocument() const;

    CCModel* GetChild(const std::string& name) const;
    CCModelComponent* GetComponent(const std::string& name) const;
    // The first component, in order of addition, of that type.
    CCModelComponent* GetComponentByType(const std::string& type) const;
    // "a/b" walks children, ".." goes up, a leading "/" starts at the root;
    // empty is the model itself. Null when a step finds nothing.
    CCModel* FindModel(const std::string& path);
    CCModelComponent* FindModelComponent(const std::string& path, const std::string& name);
    CCModelComponent* FindModelComponentByType(const std::string& path, const std::string& type);

    // A child with a parent is moved here (detached from the old parent,
    // keeping its children and components); a child of the same name is
    // removed first. An active model activates the child.
    void AddChild(CCModel* child);
    // Deactivates the child when this model is active; with cleanup the
    // child is emptied too.
    void RemoveChild(const std::string& name, bool cleanup = true);
    void RemoveFromParent();
    // A component of another model is moved here; one of the same name is
    // removed first. An active model activates the component.
    void AddComponent(CCModelComponent* component);
    void RemoveComponent(const std::string& name);
    void RemoveAllChild();
    void RemoveAllComponent();
    void Cleanup();
    // A model from the file at `path` (relative to the folder of the owner
    // document unless it starts with "/"), named and added as a child.
    CCModel* CreateChild(const std::string& path, const std::string& name);

    // Activation asked for while this model's walk runs waits for the walk
    // to end, then runs when it still changes something.
    void ActivateRecurse(bool activate);

    // Whether any model's activation walk is running.
    static bool IsActivateWalkRunning() { return s_nActivateWalks > 0; }

private:
    // The names of the dictionary's entries now, in order; null when empty.
    static CCArray* KeysOf(CCDictionary* dict);
    // Hands the activation state to the components and children, in the
    // order of the direction.
    void ActivateWalk(bool activate);

    friend class CCModelComponent;

    CCModel* m_pParent;
    // The models and components whose link names this model, so that its
    // death clears them.
    std::set<CCModel*> m_linkedModels;
    std::set<CCModelComponent*> m_linkedComponents;
    std::string m_strName;
    CCDictionary* m_pComponents;
    CCDictionary* m_pChildren;
    CCModelClass* m_pModelClass;
    bool m_bActivated;
    unsigned char m_activateState;
    // A request made during this model's walk: none, deactivate, activate.
    signed char m_nQueuedActivate;

    static int s_nActivateWalks;
};

class CCModelComponent : public CCObject {
public:
    CCModelComponent();
    virtual ~CCModelComponent();

    virtual const char* GetType() const { return "CCModelComponent"; }
    virtual void Activate(bool activate) {}

    CCModel* GetModel() const { return m_pModel; }
    // Writes the link only; the link is cleared when the model dies.
    void SetModel(CCModel* model);
    // Only while the component is in no model.
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_strName; }

    // The component of that name on the same model.
    CCModelComponent* GetComponent(const std::string& name) const;
    // The component of that name on the parent of the model, or null.
    CCModelComponent* GetParentComponent(const std::string& name) const;
    void RemoveFromModel();
    CCModel* FindModel(const std::string& path);
    CCModelComponent* FindModelComponent(const std::string& path, const std::string& name);
    CCModelComponent* FindModelComponentByType(const std::string& path, const std::string& type);

private:
    friend class CCModel;

    CCModel* m_pModel;
    std::string m_strName;
};

// The prototype of a component.
class CCModelComponentClass : public CCCustomClass {
public:
    // The name used when the element gives none.
    virtual std::string GetDefaultName() const = 0;
    // Names the component after the prototype while it is in no model;
    // subclasses apply their own props after this.
    virtual void ApplyComponentProps(CCModelComponent* component);
    // The layout nodes one instance makes; none but a layout component's.
    virtual uint64_t GetInstanceNodeCount() { return 0; }
    // What making them costs (as a layout's instance cost).
    virtual uint64_t GetInstanceCost() { return 0; }

    // The name; an empty one becomes the default name first.
    const std::string& GetName();
    void SetName(const std::string& name) { m_strName = name; }

private:
    std::string m_strName;
};

// The prototype of a model: its components, component params and children,
// and a base class whose content instances inherit.
class CCModelClass : public CCCustomClass {
public:
    CCModelClass();
    virtual ~CCModelClass();

    static CCModelClass* create();

    virtual const char* GetClassType() const override { return "CCModel"; }
    // A new autoreleased model filled from this class and its bases. Null
    // (logged) when the model tree would hold more models and components,
    // or its components more layout nodes, than the loader limits allow.
    virtual CCObject* CreateInstance(CCObject* param) override;
    // The models and components one instance makes, its bases' included.
    uint64_t GetInstanceObjectCount();
    // The layout nodes the components of one instance make, its bases' and
    // children's included. Taken afresh each time: the layouts are files of
    // their own, read or changed apart from the models.
    uint64_t GetInstanceNodeCount();
    // What making those layout nodes costs, the same way.
    uint64_t GetInstanceCost();
    void InheritModel(CCModel* model);

    // A base whose chain leads back to this class is refused (logged). A
    // base or child that would take this class past kPrototypeMaxDepth is
    // left out, and this class is then refused when instanced.
    void SetInherit(CCModelClass* base);
    CCModelClass* GetInherit() const { return m_pInherit; }
    void SetName(const std::string& name) { m_strName = name; }
    const std::string& GetName() const { return m_strName; }
    void SetDocumentPath(const std::string& path) { m_strDocumentPath = path; }
    const std::string& GetDocumentPath() const { return m_strDocumentPath; }

    // A later entry of the same name replaces the earlier one.
    void AddComponent(const std::string& name, CCModelComponentClass* cls);
    void AddComponentParam(const std::string& name, CCModelComponentClass* cls);
    void AddChild(const std::string& name, CCModelClass* cls);
    CCModelComponentClass* GetComponentClass(const std::string& name) const;
    CCModelComponentClass* GetComponentParam(const std::string& name) const;
    CCModelClass* GetChildClass(const std::string& name) const;

private:
    uint64_t CountInstanceNodes(CCInstanceTally& tally);
    uint64_t CountInstanceCost(CCInstanceTally& tally);
    // CreateInstance without the limits: the children of an instance that
    // was counted whole.
    CCModel* MakeInstance();

    CCModelClass* m_pInherit;
    CCPrototypeDepth m_depth;
    CCDictionary* m_pComponents;
    CCDictionary* m_pChildren;
    CCDictionary* m_pComponentParams;
    std::string m_strName;
    std::string m_strDocumentPath;
    CCInstanceCount<CCModelClass> m_instanceObjects;
};

} // namespace extension
} // namespace stage2d

#endif
