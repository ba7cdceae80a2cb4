#include "ui/widgets/languageselector.h"

#include "storage/appstate.h"
#include "ui/i18n.h"
#include "ui/style/theme.h"
#include "ui/widgets/wheelguard.h"

namespace lumbra::ui {

LanguageSelector::LanguageSelector(storage::AppState &state, bool compact, QWidget *parent)
    : QComboBox(parent), m_state(state), m_compact(compact)
{
    setObjectName(QStringLiteral("languageSelector"));
    guardWheel(this);
    for (const LanguageOption &option : LANGUAGE_OPTIONS)
        addItem(option.label, option.value);

    if (compact) {
        setFont(ui::font(TextRole::Hint));
        setProperty("compact", true);
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Only a choice by the user stores a language; showing the state's language must not write it back.
    connect(this, &QComboBox::activated, this, [this](int index) { m_state.setLanguage(itemData(index).toString()); });
    connect(&m_state, &storage::AppState::languageChanged, this, &LanguageSelector::showCurrentLanguage);
    showCurrentLanguage();
}

void LanguageSelector::showCurrentLanguage()
{
    // A stored code without a dictionary shows no option; the texts are English then.
    setCurrentIndex(findData(m_state.language()));
    setAccessibleName(translate(QStringLiteral("settings.language"), m_state.language()));
}

} // namespace lumbra::ui
