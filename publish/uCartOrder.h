// The readers' shopping cart without its window: the product a cart link
// carries, the order text that goes to the shop, where it goes and the mail
// subject. The window (shell/u3cart) keeps the rows and the reader's data;
// everything it sends or prints is decided here.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace tavora {

// A product of an add-to-cart link's block: code, unit price, currency text
// and description, one line each.
struct TCartProduct {
    std::string code;
    std::string priceText;
    double price = 0;
    std::string currency;
    std::string description;
};

// Reads the four lines of a cart link's block. A price that is not a number
// (empty, letters, an overflowing exponent) fails with `error` set to the
// message for the reader; missing lines are empty.
bool ReadCartProduct(std::string_view block, TCartProduct& product, std::string& error);

// A price text as a number: blanks around it allowed, "." or the locale's
// decimal separator, an optional sign; false for anything else.
bool ParseCartPrice(std::string_view text, double& value);

// An amount with two decimals, no thousands separator, the locale's decimal
// separator.
std::string FormatCartAmount(double value);

// The decimal separator amounts use ("." unless the system locale says
// otherwise); tests pin it.
char CartDecimalPoint();
void SetCartDecimalPoint(char separator);  // 0 = the system locale's again

// A quantity edit's text: a whole number, 1 for anything else.
int CartQuantity(std::string_view text);

// The cart's texts are bytes of the shop's hypertext in the code page it had
// when the cart took them: the cart outlives the page it was filled from,
// and an order goes out in the shop's code page. What the reader types goes
// into that page the same way (a letter it lacks as "?").
QString CartText(std::string_view bytes, int codePage);
std::string CartBytes(const QString& text, int codePage);

struct TCartOrderRow {
    std::string code;
    int quantity = 1;
    double price = 0;
    std::string description;
};

// What the reader sends: the rows in the order their codes were first
// added, the hypertext's own fields (name and value, in the order the
// hypertext lists them), the five customer fields and the free text.
struct TCartOrder {
    std::vector<TCartOrderRow> rows;
    std::vector<std::pair<std::string, std::string>> custom;
    std::string name, address, email, phone, remark;
    std::string memo;  // lines end in LF or CR LF
};

// The order text, each line ended by CR LF: four lines a row ("it_", "itq_",
// "itu_", "itd_" + code), one a custom field ("idcustom_" + its name with
// every character but letters and digits as "_"), "name=", "address=",
// "email=", "phone=", "remark=", then "remark2=" followed by the memo's lines
// and an empty line when there is a memo. A CR or LF inside a value becomes a
// blank, so no value can start a line of its own; only the memo, which is
// the last entry, runs over several lines.
std::string CartOrderText(const TCartOrder& order);

// The names of the custom fields: the non-empty lines of "cartCustom".
std::vector<std::string> CartCustomFields(std::string_view option);

// Where "cartemail" sends the order. The scheme is compared ignoring case.
struct TCartDestination {
    enum Kind { None, Mail, Web, Invalid } kind = None;
    std::string address;  // the mail address, or the whole web address
    std::string error;    // for Invalid: why it cannot be sent there
};
// "mailto:" must name one plain address (no second address, no header
// fields after "?", no blanks or angle brackets); "http://" and "https://"
// go to the web sender; empty is None; anything else is Invalid.
TCartDestination ParseCartDestination(std::string_view option);

// "ORDER: Shopping cart content. (" + the hypertext's file name without its
// folder + ")", without control characters.
std::string CartMailSubject(std::string_view hypertextFile);

// A row colour option: decimal 0x00BBGGRR; `fallback` when missing or no number.
unsigned CartColor(std::string_view option, unsigned fallback);

}  // namespace tavora
