// "Link plugin...": shown when a plug-in link is followed; names the
// plug-in that handles the link and shows its link text, which "Test!" hands
// to the main window's link-launch policy.
#pragma once

#include <QDialog>
#include <QPointer>
#include <string>

#include "foundation/controls/ChildSignals.h"

class QLabel;
class QPushButton;

namespace tavora {

class TOKWoggetto;

class TFlinkPlugin : public QDialog {
    Q_OBJECT
    // Declared first, so destroyed last: the children go silently.
    TChildSignalsEnd childSignalsEnd_{this};

public:
    explicit TFlinkPlugin(QWidget* parent = nullptr);
    ~TFlinkPlugin() override;

    // Takes the plug-in name and link text from the link's main block; false,
    // with nothing changed, when the link has none.
    bool Fill(TOKWoggetto& link);
    const std::string& PluginName() const { return pluginName_; }
    const std::string& LinkText() const { return linkText_; }
    // "Test!": nothing for an empty link text.
    void BTestClick();

    QLabel *LabelPlugin = nullptr, *LabelLink = nullptr;
    QPushButton *BTest = nullptr, *Bok = nullptr;

protected:
    void done(int result) override;

private:
    std::string pluginName_, linkText_;
};

// The one plug-in window the program shares.
QPointer<TFlinkPlugin>& FlinkPlugin();

// Shows which plug-in handles a followed plug-in link. An open shared window
// is refilled and shown modelessly; otherwise a new one is filled, shown
// modally and freed. A link without a block shows
// nothing.
void ShowLinkPlugin(TOKWoggetto& link, QWidget* parent = nullptr);

}  // namespace tavora
