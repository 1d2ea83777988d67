// "Insert image:" turns a picture that is not fit for the web into a GIF or
// JPEG (or keeps a metafile the clipboard holds): from the clipboard, or from
// a bitmap a plug-in left behind. The sizes of the results are shown so that
// the user can pick the smallest.
//
// Each change of format, quality or transparency writes a new temporary file
// in the open hypertext's temporary folder and deletes the previous one.
#pragma once

#include <QImage>

#include <string>

#include "foundation/controls/KeptDialog.h"

class QGroupBox;
class QLabel;
class QRadioButton;
class QCheckBox;
class QSpinBox;
class QTabWidget;

namespace tavora {

class TOKWoggetto;

// The metafile formats a clipboard may carry.
extern const char* const WmfClipFormat;  // "image/x-wmf"
extern const char* const EmfClipFormat;  // "image/x-emf"

class TFimgFromClip : public TKeptDialog {
    Q_OBJECT
public:
    explicit TFimgFromClip(QWidget* parent = nullptr);
    ~TFimgFromClip() override;

    // Plug-in mode: the bitmap to convert; after OK the converted file.
    // Empty: clipboard mode.
    std::string InputFile;
    // Clipboard mode, after OK: the image made (not registered; the caller's).
    TOKWoggetto* ResultImage = nullptr;

    // The file written last ("" when none).
    const std::string& ConvertedFile() const { return convertedFile_; }
    bool MetafilesOffered() const { return metafilesOffered_; }

    void Convert();
    void BOkClick();

protected:
    void Shown() override;
    void done(int result) override;

private:
    void FormatChanged();
    void RemoveConverted();

    QTabWidget* tabs_ = nullptr;
    QGroupBox* formatPanel_ = nullptr;
    QRadioButton* RBemf_ = nullptr;
    QRadioButton* RBwmf_ = nullptr;
    QRadioButton* RBbitmap_ = nullptr;
    QLabel* LBytes_ = nullptr;
    QLabel* LSize_ = nullptr;
    QLabel* source_ = nullptr;
    QGroupBox* transPanel_ = nullptr;
    QLabel* LFrom_ = nullptr;
    QLabel* LTo_ = nullptr;
    QCheckBox* CBtrans_ = nullptr;
    QGroupBox* importPanel_ = nullptr;
    QRadioButton* RBgif_ = nullptr;
    QRadioButton* RBjpg_ = nullptr;
    QSpinBox* Equality_ = nullptr;
    QLabel* converted_ = nullptr;

    std::string convertedFile_;
    QImage sourceImage_;
    long long metafileSize_ = -1;
    bool metafilesOffered_ = false;
    bool savedMetafile_ = false;
    bool updating_ = false;
};

}  // namespace tavora
