#ifndef STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINECLASS_H
#define STAGE2D_EXTENSIONS_CCANIMATION_CCATIMELINECLASS_H

#include <string>

#include "CCAnimation/CCATimeLine.h"
#include "CCExtCore/CCCustomClass.h"

namespace stage2d {

class CCArray;

namespace extension {

class CCACreaterClass;
class CCATrackClass;
class CCScriptBind;

// What instancing hands down: the script binding props and children reach
// the script side through (not retained), and the own-clock duration of
// the time line the new one goes into.
class CCATimeLineCreateParam : public CCObject {
public:
    CCATimeLineCreateParam(CCScriptBind* bind = nullptr, float parentDuration = 0.0f)
        : m_pScriptBind(bind), m_fParentDuration(parentDuration)
    {
    }

    static CCATimeLineCreateParam* Create(CCScriptBind* bind = nullptr, float parentDuration = 0.0f);

    CCScriptBind* m_pScriptBind;
    float m_fParentDuration;
};

// The prototype of one time line, read once from a file and instanced on
// every play: props applied in order, the prototypes of the children,
// tracks and creaters, an optional prototype inherited from, and the names
// that tie instances to the script side.
class CCATimeLineClass : public CCCustomClass {
public:
    typedef CCSetterProp<CCATimeLine, float, float, &CCATimeLine::SetDuration> DurationProp;
    typedef CCSetterProp<CCATimeLine, float, float, &CCATimeLine::SetTimeStart> OffsetProp;
    typedef CCSetterProp<CCATimeLine, bool, bool, &CCATimeLine::SetLoop> LoopProp;
    typedef CCSetterProp<CCATimeLine, float, float, &CCATimeLine::SetScale> ScaleProp;
    typedef CCSetterProp<CCATimeLine, float, float, &CCATimeLine::ScaleWithDuration> ScaleDurationProp;
    // A script function of the time line's script object that observes its
    // "Enter" and "Leave".
    class HandlerProp : public CCCustomProp {
    public:
        explicit HandlerProp(const std::string& name) : m_strName(name) {}
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        std::string m_strName;
    };

    // Makes the time line's binder from a binder prototype.
    class BinderProp : public CCCustomProp {
    public:
        explicit BinderProp(CCCustomClass* binderClass);
        virtual ~BinderProp();
        virtual void Apply(CCObject* target, CCObject* param) override;

    private:
        CCCustomClass* m_pBinderClass;
    };

    // Hands an embedded prototype to the script object under an id.
    class EmbedClassProp : public CCEmbedClassPropBase {
    public:
        EmbedClassProp(const std::string& id, CCATimeLineClass* embedClass) : CCEmbedClassPropBase(id, embedClass) {}
        virtual void Apply(CCObject* target, CCObject* param) override;
    };

    CCATimeLineClass();
    virtual ~CCATimeLineClass();

    static CCATimeLineClass* Create();

    virtual const char* GetClassType() const override { return "CCATimeLine"; }
    // `param` is a CCATimeLineCreateParam or null. Null (logged) when the
    // instance would make more objects, or its creaters more layout nodes,
    // than the loader limits allow.
    virtual CCObject* CreateInstance(CCObject* param) override;
    // The objects one instance makes: its time line, its bases' and its own
    // tracks and creaters, and its children's trees.
    uint64_t GetInstanceObjectCount();
    // The layout nodes the creaters of one instance make while it runs, its
    // bases' and children's included. Taken afresh each time: the layouts
    // are prototypes of another kind, changed apart from the time lines.
    uint64_t GetInstanceNodeCount();

    // One instance for use outside the class tree; neither added to parent
    // nor started. Both may be null.
    CCATimeLine* CreateTimeLine(CCATimeLine* parent, CCATimeLine* owner);

    // Once per class. A base or child that would take this class past
    // kPrototypeMaxDepth is left out, and this class is then refused when
    // instanced.
    void SetInherit(CCATimeLineClass* inherit);
    CCATimeLineClass* GetInherit() const { return m_pInherit; }
    void SetBindName(const std::string& name) { m_strBindName = name; }
    const std::string& GetBindName() const { return m_strBindName; }
    void SetId(const std::string& id) { m_strId = id; }
    const std::string& GetId() const { return m_strId; }
    // The time-line file whose root this is (its normalised path), empty for
    // any other class; an instance made of it names the file in the refusal
    // line of a picture its tree loads.
    void SetDocumentPath(const std::string& path) { m_strDocPath = path; }
    const std::string& GetDocumentPath() const { return m_strDocPath; }

    void AddChild(CCATimeLineClass* child);
    void AddTrack(CCATrackClass* track);
    void AddCreater(CCACreaterClass* creater);
    void AddProp(CCCustomProp* prop);
    void AddDurationProp(float duration);
    void AddOffsetProp(float offset);
    void AddLoopProp(bool loop);
    void AddHandlerProp(const std::string& name);
    void AddBinderProp(CCCustomClass* binderClass);
    void AddScaleProp(float scale);
    void AddScaleDurationProp(float duration);

    unsigned int GetChildNum() const;
    CCATimeLineClass* GetChildByIndex(unsigned int index) const;
    unsigned int GetTrackNum() const;
    CCATrackClass* GetTrackByIndex(unsigned int index) const;
    unsigned int GetCreaterNum() const;
    unsigned int GetPropNum() const;
    CCCustomProp* GetPropByIndex(unsigned int index) const;

    // The steps of CreateInstance.
    CCScriptBind* BindScript(CCATimeLine* timeLine, CCScriptBind* parentBind);
    void InheritProps(CCATimeLine* timeLine, CCATimeLineCreateParam* param);
    void InheritChilds(CCATimeLine* timeLine, CCATimeLineCreateParam* param);

private:
    uint64_t CountInstanceNodes(CCInstanceTally& tally);
    // CreateInstance without the limits: the children of an instance that
    // was counted whole.
    CCATimeLine* MakeInstance(CCATimeLineCreateParam* param);

    std::string m_strBindName;
    std::string m_strId;
    std::string m_strDocPath;
    CCATimeLineClass* m_pInherit;
    CCPrototypeDepth m_depth;
    CCArray* m_pChilds;
    CCArray* m_pTracks;
    CCArray* m_pCreaters;
    CCArray* m_pProps;
    CCInstanceCount<CCATimeLineClass> m_instanceObjects;
};

} // namespace extension
} // namespace stage2d

#endif
