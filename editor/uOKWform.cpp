#include "editor/uOKWform.h"

#include <algorithm>

#include "document/uOKWformOptions.h"
#include "document/uOKWoggetto.h"
#include "document/uOKWrecord.h"
#include "document/uOKWset.h"
#include "foundation/u3Const.h"
#include "foundation/u3Utils.h"
#include "foundation/uMsgDir.h"

namespace tavora {

namespace {

// The block as lines (LF, CR LF or CR ended), as a list control reads it.
std::vector<std::string> Lines(std::string_view block) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < block.size() && block[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

class NoSubmitter final : public IFormSubmitter {
public:
    bool OpenUrl(const std::string&) override { return Unavailable(); }
    void Post(const std::string&, const std::string&) override { Unavailable(); }
    void SendMail(const std::string&, const std::string&, const std::string&, int) override { Unavailable(); }
    bool SaveText(const std::string&, const std::string&) override { return Unavailable(); }

private:
    static bool Unavailable() {
        ShowInfo("Sending forms is not available in this preview.");
        return false;
    }
};

IFormSubmitter*& Installed() {
    static IFormSubmitter* submitter = nullptr;
    return submitter;
}

}  // namespace

bool FormControlSize(const TOKWoggetto& object, int& width, int& height) {
    width = height = 0;
    const TObjectRecord& r = object.Rec();
    const bool dynamic = object.Kind() == inputDin;
    if (object.Kind() == bottoneCGI) {
        if (r.Get<rec::button::Image>() == -1) {
            const int caption = int(r.GetStr<rec::button::Caption>().size());
            width = std::max(70, MetricCharWidth * (caption + 2));
            height = MetricEditHeight;
        } else {
            width = std::max<int>(r.Get<rec::button::Width>(), 0);
            height = std::max<int>(r.Get<rec::button::Height>(), 0);
        }
        return true;
    }
    if (object.Kind() != inputStat && !dynamic) return false;
    const int size = r.Get<rec::field::FieldSize>();
    enum { Edit, Memo, Box, List, Combo, None } shape = None;
    // The two kinds share the numbers of their elements, with other meanings.
    // (status::dyn::Edit, Memo, List and Combo are field::Edit, Password, Radio and Check.)
    using namespace status;
    switch (object.Status()) {
        case field::Edit: shape = Edit; break;
        case field::Password: shape = dynamic ? Memo : Edit; break;
        case field::FileBox: shape = dynamic ? None : Edit; break;
        case field::TextArea: shape = dynamic ? None : Memo; break;
        case field::Radio: shape = dynamic ? List : Box; break;
        case field::Check: shape = dynamic ? Combo : Box; break;
        case field::List: shape = dynamic ? None : List; break;
        case field::Combo: shape = dynamic ? None : Combo; break;
        default: break;
    }
    switch (shape) {
        case Edit:
            // A dynamic box without a width of its own takes the width of the
            // other dynamic fields.
            width = dynamic && size == 0 ? MetricListWidth : MetricCharWidth * size;
            height = MetricEditHeight;
            return true;
        case Memo:
            width = MetricCharWidth * r.Get<rec::field::Columns>();
            height = MetricListItemHeight * r.Get<rec::field::Rows>() + 4;
            return true;
        case Box: width = height = 13; return true;
        case List:
            width = MetricListWidth;
            height = MetricListItemHeight * size + 4;
            return true;
        case Combo:
            width = !dynamic && size != 0 ? MetricCharWidth * size : MetricListWidth;
            height = MetricComboHeight;
            return true;
        case None: break;
    }
    return false;
}

// ---- option block ----

std::vector<std::string> OptionFields(std::string_view block) { return FormOptionFields(block); }

bool OptionFlagSelected(std::string_view flag) { return !(flag.empty() || flag == "n" || flag == "N"); }

TOptionFill FillOptions(std::string_view block, std::string_view value, bool multiple) {
    TOptionFill fill;
    const std::vector<std::string> fields = OptionFields(block);
    if (!value.empty()) {
        const std::string wanted = LowerAZ(value);
        for (std::size_t i = 1; i < fields.size(); i += 3) {
            fill.Items.push_back(fields[i - 1]);
            if (LowerAZ(fields[i]) == wanted) fill.ItemIndex = int(fill.Items.size()) - 1;
        }
        return fill;
    }
    for (std::size_t i = 2; i < fields.size(); i += 3) {
        fill.Items.push_back(fields[i - 2]);
        const bool selected = OptionFlagSelected(fields[i]);
        if (multiple)
            fill.Selected.push_back(selected);
        else if (selected)
            fill.ItemIndex = int(fill.Items.size()) - 1;
    }
    return fill;
}

std::string OptionValueAt(std::string_view block, int index) {
    if (index < 0) return {};
    const std::vector<std::string> lines = Lines(block);
    const std::size_t line = std::size_t(index) * 3 + 1;
    return line < lines.size() ? lines[line] : std::string();
}

// ---- collecting ----

std::string CollectFormData(std::uint8_t method, const std::vector<TFormFieldValue>& fields,
                            std::string_view buttonName, std::string_view buttonValue) {
    const bool web = method == status::form::Get || method == status::form::Post;
    // A mailed form escapes every name and value alike, so that the receiver
    // can split the lines and pairs and undo the escapes without guessing.
    auto name = [&](std::string_view n) {
        return web ? UrlEncode(n) : method == status::form::Mail ? EncodeFormValue(n) : std::string(n);
    };
    std::string out;
    for (const TFormFieldValue& f : fields) {
        // Small objects that older files filed as form fields are never sent.
        if (f.Element >= status::small::Comment && f.Element <= status::small::Anchor) continue;
        const bool box = f.Element == status::field::Radio || f.Element == status::field::Check;
        if (box && f.Value.empty()) continue;
        out += name(f.Name) + "=";
        switch (method) {
            case status::form::Get: out += UrlEncode(f.Value) + "&"; break;
            case status::form::Post: out += UrlEncode(f.Value) + "\r\n"; break;
            // Every field on a line of its own (a value keeps its own line
            // breaks escaped, so it stays on one).
            case status::form::Mail: out += EncodeFormValue(f.Value) + "\r\n"; break;
            case status::form::Save: out += f.Value + "\r\n"; break;
            default: break;
        }
    }
    if (!buttonName.empty()) {
        out += name(buttonName) + "=";
        switch (method) {
            case status::form::Get: out += UrlEncode(buttonValue); break;
            case status::form::Post: out += UrlEncode(buttonValue) + "\r\n"; break;
            case status::form::Mail: out += EncodeFormValue(buttonValue) + "\r\n"; break;
            case status::form::Save: out += std::string(buttonValue) + "\r\n"; break;
            default: break;
        }
    }
    return out;
}

// ---- sending ----

void SetFormSubmitter(IFormSubmitter* submitter) { Installed() = submitter; }

IFormSubmitter& CurrentFormSubmitter() {
    static NoSubmitter fallback;
    return Installed() ? *Installed() : fallback;
}

bool IsWebFormTarget(std::string_view action) {
    if (action.empty()) return false;
    for (unsigned char c : action)
        if (c <= 0x20 || c >= 0x7F) return false;
    const std::string lower = LowerAZ(action);
    std::size_t hostStart;
    if (lower.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (lower.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    const std::size_t hostEnd = lower.find_first_of("/?#", hostStart);
    const std::string_view host = std::string_view(lower).substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    return !host.empty() && host.find('@') == std::string_view::npos && host.front() != ':';
}

std::string MailFormTarget(std::string_view action) {
    std::string_view address = action;
    if (LowerAZ(action.substr(0, 7)) == "mailto:") address = action.substr(7);
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= address.size()) return {};
    if (address.find('@', at + 1) != std::string_view::npos) return {};
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F || std::string_view(",;<>\"?&%").find(char(c)) != std::string_view::npos) return {};
    return std::string(address);
}

std::string UnmappedFormNote(int unmapped) {
    if (unmapped <= 0) return {};
    if (unmapped == 1)
        return "1 character typed into the form is not in the document's character set and goes as \"?\".";
    return std::to_string(unmapped) +
           " characters typed into the form are not in the document's character set and go as \"?\".";
}

bool SubmitForm(std::uint8_t method, const std::string& action, const std::string& data,
                const std::string& documentName, int unmapped, int codePage) {
    // The action is what the page's author typed: an empty one sends nothing
    // (it is never opened in place of an address), and only web and e-mail
    // addresses are ever handed on.
    if (action.empty() || method == status::form::NoAction) return false;
    IFormSubmitter& submitter = CurrentFormSubmitter();
    // What cannot be kept is said before anything goes, so the reader can
    // still change the text.
    const std::string note = UnmappedFormNote(unmapped);
    auto confirm = [&](const std::string& how, const std::string& target) {
        return AskYesNo("The form is about to be " + how + ":\r\n" + target + "\r\n\r\nData:\r\n" + data +
                        (note.empty() ? std::string() : "\r\n\r\n" + note) + "\r\n\r\nGo ahead?") == idYes;
    };
    switch (method) {
        case status::form::Get: {
            if (!IsWebFormTarget(action)) break;
            const std::string url = action.substr(0, 255) + "?" + data;
            if (!confirm("opened in the browser", url)) return false;
            if (!submitter.OpenUrl(url)) ShowError("Cannot access your email client or browser.");
            return true;
        }
        case status::form::Post: {
            if (!IsWebFormTarget(action)) break;
            if (!confirm("posted to", action)) return false;
            // One CR LF line per collected line.
            std::string body;
            std::size_t start = 0;
            while (start < data.size()) {
                std::size_t end = data.find_first_of("\r\n", start);
                if (end == std::string::npos) end = data.size();
                body += data.substr(start, end - start) + "\r\n";
                start = end;
                if (start < data.size() && data[start] == '\r') ++start;
                if (start < data.size() && data[start] == '\n') ++start;
            }
            submitter.Post(action, body);
            return true;
        }
        case status::form::Mail: {
            const std::string to = MailFormTarget(action);
            if (to.empty()) break;
            if (!confirm("sent by e-mail to", to)) return false;
            submitter.SendMail(to, "Email from: (" + documentName + ")", data, codePage);
            return true;
        }
        case status::form::Save:
            if (!note.empty()) ShowWarning(note);
            return submitter.SaveText(action, "Form from: (" + documentName + ")\r\n--\xA7\xA7--\r\n" + data);
        default: return false;
    }
    ShowError("The form's action is not an address it can be sent to: " + action);
    return false;
}

}  // namespace tavora
