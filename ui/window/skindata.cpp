#include "skindata.h"

#include <QFile>
#include <QMetaEnum>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// Where the skin's style rules apply: every rule of a skin keys on it.
constexpr char SkinnedProperty[] = "skinned";

struct KindName
{
    const char *name;
    TSkinData::SkinControlKind kind;
};

// The skin kinds by the class names this program's controls have. Subclasses
// match through their base classes; a label is a frame but no panel.
constexpr KindName BuiltInKinds[] = {
    {"QLabel", TSkinData::SkinControlKind(0)},  {"QMenuBar", TSkinData::xcMainMenu},
    {"QMenu", TSkinData::xcPopupMenu},          {"QToolBar", TSkinData::xcToolbar},
    {"QComboBox", TSkinData::xcCombo},          {"QCheckBox", TSkinData::xcCheckBox},
    {"QRadioButton", TSkinData::xcRadioButton}, {"QProgressBar", TSkinData::xcProgress},
    {"QScrollBar", TSkinData::xcScrollbar},     {"QLineEdit", TSkinData::xcEdit},
    {"QPlainTextEdit", TSkinData::xcEdit},      {"QTextEdit", TSkinData::xcEdit},
    {"QListView", TSkinData::xcEdit},           {"QPushButton", TSkinData::xcButton},
    {"QToolButton", TSkinData::xcSpeedButton},  {"QAbstractSpinBox", TSkinData::xcSpin},
    {"QGroupBox", TSkinData::xcGroupBox},       {"QStatusBar", TSkinData::xcStatusBar},
    {"QTabWidget", TSkinData::xcTab},           {"QTabBar", TSkinData::xcTab},
    {"QSlider", TSkinData::xcTrackBar},         {"QFrame", TSkinData::xcPanel},
};

// The kind names of Skin3rd mappings ("ClassName=kind").
constexpr KindName MappedKinds[] = {
    {"mainmenu", TSkinData::xcMainMenu},
    {"popupmenu", TSkinData::xcPopupMenu},
    {"toolbar", TSkinData::xcToolbar},
    {"controlbar", TSkinData::xcControlbar},
    {"combobox", TSkinData::xcCombo},
    {"checkbox", TSkinData::xcCheckBox},
    {"radiobutton", TSkinData::xcRadioButton},
    {"progress", TSkinData::xcProgress},
    {"scrollbar", TSkinData::xcScrollbar},
    {"edit", TSkinData::xcEdit},
    {"button", TSkinData::xcButton},
    {"bitbtn", TSkinData::xcBitBtn},
    {"speedbutton", TSkinData::xcSpeedButton},
    {"spin", TSkinData::xcSpin},
    {"panel", TSkinData::xcPanel},
    {"groupbox", TSkinData::xcGroupBox},
    {"statusbar", TSkinData::xcStatusBar},
    {"tab", TSkinData::xcTab},
    {"trackbar", TSkinData::xcTrackBar},
};

} // namespace

TSkinData::TSkinData(QWidget *parent) : QWidget(parent)
{
    // A component, not a control: it has no place on screen.
    setVisible(false);
    setFocusPolicy(Qt::NoFocus);
}

TSkinData::SkinControlKind TSkinData::kindOf(const QWidget *control) const
{
    for (const QMetaObject *meta = control->metaObject(); meta; meta = meta->superClass()) {
        const QLatin1StringView className(meta->className());
        for (const QString &mapping : m_skin3rd) {
            const qsizetype eq = mapping.indexOf(u'=');
            if (eq > 0 && QStringView(mapping).first(eq).compare(className, Qt::CaseInsensitive) == 0) {
                const QStringView kind = QStringView(mapping).sliced(eq + 1).trimmed();
                for (const KindName &k : MappedKinds) {
                    if (kind.compare(QLatin1StringView(k.name), Qt::CaseInsensitive) == 0)
                        return k.kind;
                }
            }
        }
        for (const KindName &k : BuiltInKinds) {
            if (className == QLatin1StringView(k.name))
                return k.kind;
        }
    }
    return SkinControlKind(0);
}

bool TSkinData::skins(const QWidget *control) const
{
    return m_active && control->property(SkinnedProperty).toBool();
}

void TSkinData::mark(QWidget *control) const
{
    const bool tagged = control->property("tag").toInt() == m_disableTag;
    control->setProperty(SkinnedProperty, m_active && !tagged && (m_controls & kindOf(control)));
}

void TSkinData::skinControl(QWidget *control) const
{
    // The window's style sheet reaches the control through its parents; the
    // mark decides whether its rules apply. A control polished already is
    // polished again to see it.
    mark(control);
    if (control->testAttribute(Qt::WA_WState_Polished)) {
        control->style()->unpolish(control);
        control->style()->polish(control);
    }
}

void TSkinData::setActive(bool active)
{
    m_active = active;
    apply();
}

void TSkinData::apply()
{
    QWidget *form = parentWidget() ? parentWidget()->window() : nullptr;
    if (!form)
        return;

    // The marks go on before the sheet, so that polishing sees them.
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *control : controls)
        mark(control);
    const bool skinForm = m_active && m_formType != sfNone && form->property("tag").toInt() != m_disableTag;
    form->setProperty(SkinnedProperty, skinForm);

    QString sheet;
    if (m_active) {
        // SkinStore names the built-in skin, as "(Name)".
        QString name = m_skinStore;
        name.remove(u'(').remove(u')');
        QFile file(u":/skins/"_s + name + u".qss"_s);
        if (file.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(file.readAll());
    }
    form->setStyleSheet(sheet);
}
