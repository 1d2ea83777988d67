// Forms on a page, without windows: the option block of lists and drop-down
// lists, the text a submit button collects from the fields of its form, and
// the sending of that text in preview through the form submitter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/uOKWstatus.h"

namespace tavora {

class TOKWoggetto;

// ---- on-page size ----

// The size in pixels at which a page shows a form control: text fields and
// boxes, lists, drop-down lists, radio buttons, check boxes and buttons
// (the line gives each FormFieldExtraHeight more). The page's controls and
// the print take it from here, so that a printed form lies as the page
// shows it. False for an object that is no such control.
bool FormControlSize(const TOKWoggetto& object, int& width, int& height);

// ---- option block ----

// One option of a list: the text shown, the value submitted, selected.
struct TFormOption {
    std::string Text;
    std::string Value;
    bool Selected = false;
};

// The fields of an option block: each runs up to the next LF byte; a field
// without its LF ends the block.
std::vector<std::string> OptionFields(std::string_view block);
// "n", "N" and an empty field mean not selected; anything else selected.
bool OptionFlagSelected(std::string_view flag);

// What a list or drop-down list shows of an option block.
struct TOptionFill {
    std::vector<std::string> Items;
    // Per item, for a list with multiple selection (flags given).
    std::vector<bool> Selected;
    // The one selected item; -1 for none.
    int ItemIndex = -1;
};
// Fills from a block. With a value, an item is added with each value field,
// and the last option whose value equals `value` (letters folded to lower
// case) is selected. Without one, an item is added with each flag field; a
// multiple-selection list takes every flag, a single one selects the last
// option flagged.
TOptionFill FillOptions(std::string_view block, std::string_view value, bool multiple);
// The value of option `index`: the block read as lines, line 3 index + 1;
// empty outside the block.
std::string OptionValueAt(std::string_view block, int index);

// ---- collecting a form ----

// Methods of a form start (its status byte).
using TFormMethod = status::form::TStatus;

// One field of the form as the button finds it.
struct TFormFieldValue {
    std::uint8_t Element = 1;
    std::string Name;
    // A hidden field's record value, else the value its control submits
    // (empty for an unchecked box).
    std::string Value;
};

// The text a submit button collects: a pair per field, then the button's
// own pair when it has a name. Names are URL-encoded as the values are for
// GET and POST, so that a name cannot add pairs of its own.
std::string CollectFormData(std::uint8_t method, const std::vector<TFormFieldValue>& fields,
                            std::string_view buttonName, std::string_view buttonValue);

// ---- sending ----

// The outside world of a form in preview. The widget layer installs the
// desktop's (browser, save dialog); the HTTP and mail senders come with the
// publishing layer; tests install a recording fake.
class IFormSubmitter {
public:
    virtual ~IFormSubmitter() = default;
    // Opens an http, https or mailto address with the desktop; false when it
    // could not be opened.
    virtual bool OpenUrl(const std::string& url) = 0;
    // Posts the body (CR LF lines) to the address.
    virtual void Post(const std::string& url, const std::string& body) = 0;
    // Sends the text by e-mail to the address; subject and body are bytes of
    // the code page, which the mail names as its character set.
    virtual void SendMail(const std::string& to, const std::string& subject, const std::string& body, int codePage) = 0;
    // Asks for a text file (the dialog titled `title`, extension ".txt") and
    // writes the text into it; false when cancelled or not written.
    virtual bool SaveText(const std::string& title, const std::string& text) = 0;
};
// nullptr restores the default, which opens nothing and tells the user
// that sending forms is not available.
void SetFormSubmitter(IFormSubmitter* submitter);
IFormSubmitter& CurrentFormSubmitter();

// An http or https address with a host, nothing but printable ASCII, no
// blanks (what a GET or POST may go to).
bool IsWebFormTarget(std::string_view action);
// The address of an e-mail action ("mailto:" optional): one "@" with text
// on both sides, no blanks, control bytes or list separators. Empty when
// the action is no such address.
std::string MailFormTarget(std::string_view action);

// Sends what a submit button collected, in preview. An empty action, method
// 3 and an action that is no valid target for the method send nothing (an
// invalid target is reported). Every send shows the target and the data
// and goes ahead only when the user agrees. documentName: the document's
// file name without folder, for the mail subject and the saved file.
// unmapped: how many typed characters the data hold as "?" (the document's
// character set has no such letters); the user is told before anything goes.
// codePage: the one of the form's hypertext, which the data are bytes of.
// Result: whether something was sent, opened or saved.
bool SubmitForm(std::uint8_t method, const std::string& action, const std::string& data,
                const std::string& documentName, int unmapped, int codePage);

// What the user is told about typed characters a form cannot keep; empty
// for none.
std::string UnmappedFormNote(int unmapped);

}  // namespace tavora
