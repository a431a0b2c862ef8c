#pragma once

#include <QStringList>
#include <QWidget>

// The window's skin: a style sheet built into the program, applied to the
// control kinds that SkinControls names. A control whose "tag" property equals
// DisableTag keeps its plain look. The component itself is never shown; the form
// definition creates it after the controls and sets Active last, so that
// becoming active skins every control of the form.
//
// Active, SkinStore, SkinFormtype, SkinControls, DisableTag and Skin3rd decide
// what is drawn. Options, MenuUpdate, MenuMerge and Version are kept as the form
// sets them but change nothing: this window has no menus, and the native window
// manager draws the frame and its hints.
class TSkinData : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE setActive)
    Q_PROPERTY(QString SkinStore READ SkinStore WRITE setSkinStore)
    Q_PROPERTY(SkinFormType SkinFormtype READ SkinFormtype WRITE setSkinFormtype)
    Q_PROPERTY(SkinControlKinds SkinControls READ SkinControls WRITE setSkinControls)
    Q_PROPERTY(SkinOptions Options READ Options WRITE setOptions)
    Q_PROPERTY(int DisableTag READ DisableTag WRITE setDisableTag)
    Q_PROPERTY(bool MenuUpdate READ MenuUpdate WRITE setMenuUpdate)
    Q_PROPERTY(bool MenuMerge READ MenuMerge WRITE setMenuMerge)
    Q_PROPERTY(QStringList Skin3rd READ Skin3rd WRITE setSkin3rd)
    Q_PROPERTY(QString Version READ Version WRITE setVersion)

public:
    enum SkinFormType { sfMainform, sfDialog, sfNone };
    Q_ENUM(SkinFormType)

    enum SkinControlKind {
        xcMainMenu = 1 << 0,
        xcPopupMenu = 1 << 1,
        xcToolbar = 1 << 2,
        xcControlbar = 1 << 3,
        xcCombo = 1 << 4,
        xcCheckBox = 1 << 5,
        xcRadioButton = 1 << 6,
        xcProgress = 1 << 7,
        xcScrollbar = 1 << 8,
        xcEdit = 1 << 9,
        xcButton = 1 << 10,
        xcBitBtn = 1 << 11,
        xcSpeedButton = 1 << 12,
        xcSpin = 1 << 13,
        xcPanel = 1 << 14,
        xcGroupBox = 1 << 15,
        xcStatusBar = 1 << 16,
        xcTab = 1 << 17,
        xcTrackBar = 1 << 18,
        xcSystemMenu = 1 << 19,
    };
    Q_DECLARE_FLAGS(SkinControlKinds, SkinControlKind)
    Q_FLAG(SkinControlKinds)

    enum SkinOption { xoPreview = 1 << 0, xoToolbarBK = 1 << 1, xoCaptionButtonHint = 1 << 2 };
    Q_DECLARE_FLAGS(SkinOptions, SkinOption)
    Q_FLAG(SkinOptions)

    explicit TSkinData(QWidget *parent = nullptr);

    bool Active() const { return m_active; }
    void setActive(bool active);
    QString SkinStore() const { return m_skinStore; }
    void setSkinStore(const QString &store) { m_skinStore = store; }
    SkinFormType SkinFormtype() const { return m_formType; }
    void setSkinFormtype(SkinFormType type) { m_formType = type; }
    SkinControlKinds SkinControls() const { return m_controls; }
    void setSkinControls(SkinControlKinds kinds) { m_controls = kinds; }
    SkinOptions Options() const { return m_options; }
    void setOptions(SkinOptions options) { m_options = options; }
    int DisableTag() const { return m_disableTag; }
    void setDisableTag(int tag) { m_disableTag = tag; }
    bool MenuUpdate() const { return m_menuUpdate; }
    void setMenuUpdate(bool update) { m_menuUpdate = update; }
    bool MenuMerge() const { return m_menuMerge; }
    void setMenuMerge(bool merge) { m_menuMerge = merge; }
    QStringList Skin3rd() const { return m_skin3rd; }
    void setSkin3rd(const QStringList &mappings) { m_skin3rd = mappings; }
    QString Version() const { return m_version; }
    void setVersion(const QString &version) { m_version = version; }

    // The kind a control is skinned as: by its own class or a base class, else by
    // a "ClassName=kind" mapping of Skin3rd. Zero for kinds the skin has none for.
    SkinControlKind kindOf(const QWidget *control) const;

    // Whether the skin draws this control now.
    bool skins(const QWidget *control) const;

    // Skins a control of the window made after the skin was applied, such as
    // a menu, as the skin does the window's own.
    void skinControl(QWidget *control) const;

private:
    void apply();
    void mark(QWidget *control) const;

    bool m_active = false;
    QString m_skinStore;
    SkinFormType m_formType = sfMainform;
    SkinControlKinds m_controls;
    SkinOptions m_options;
    int m_disableTag = 99;
    bool m_menuUpdate = true;
    bool m_menuMerge = false;
    QStringList m_skin3rd;
    QString m_version;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSkinData::SkinControlKinds)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSkinData::SkinOptions)
