// The cart's order text, its destinations, prices and quantities: what the
// shop receives must be exactly the lines it expects, whatever the reader or
// the document typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/uCartOrder.h"

namespace tavora {
namespace {

// Pins the decimal separator to a point before each test, since it is shared state that outlives a
// call; expected texts such as 2.50 then hold under any locale, and a comma set by one test does
// not reach the next.
class CartOrder : public ::testing::Test {
protected:
    void SetUp() override { SetCartDecimalPoint('.'); }
    void TearDown() override { SetCartDecimalPoint(0); }
};

TEST_F(CartOrder, LineBreaksInValuesBecomeBlanksSoNoValueForgesALine) {
    TCartOrder order;
    // Each CR and each LF turns into a blank of its own, so this CR LF pair leaves two blanks in
    // itd_A, while the single breaks in the custom value and the name leave one.
    order.rows.push_back({"A", 1, 2.5, "nice\r\nitq_A=100"});
    // The blank in the field's name becomes an underscore, giving the key idcustom_Tax_ID.
    order.custom.emplace_back("Tax ID", "x\nitq_A=100");
    order.name = "Ann\ritq_A=100";
    // A lone CR counts as a line break here and comes out as CR LF. Each memo line gets its own
    // ending and one more closes the entry, hence the two after "three" and the single one for an
    // empty memo.
    order.memo = "one\r\ntwo\rthree";
    const std::string text = CartOrderText(order);
    EXPECT_EQ(text,
              "it_A=0\r\nitq_A=1\r\nitu_A=2.50\r\nitd_A=nice  itq_A=100\r\n"
              "idcustom_Tax_ID=x itq_A=100\r\n"
              "name=Ann itq_A=100\r\naddress=\r\nemail=\r\nphone=\r\nremark=\r\n"
              "remark2=one\r\ntwo\r\nthree\r\n\r\n");
    // Only the memo, the last entry, runs over several lines.
    TCartOrder empty;
    EXPECT_EQ(CartOrderText(empty), "name=\r\naddress=\r\nemail=\r\nphone=\r\nremark=\r\nremark2=\r\n");
}

TEST_F(CartOrder, PricesQuantitiesAndAmounts) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // The whole text must be a number: a trailing unit, a second point or a thousands separator
    // refuses it, and so does 1e400, which is beyond the range of a double. The 0 in the refused
    // rows is never compared.
    const Case prices[] = {
        {"12.5", true, 12.5}, {" 3 ", true, 3},     {"-1.25", true, -1.25}, {"+7", true, 7},
        {".5", true, 0.5},    {"", false, 0},       {"abc", false, 0},      {"1.2.3", false, 0},
        {"1e400", false, 0},  {"12 EUR", false, 0}, {"-", false, 0},        {"1,000.5", false, 0},
    };
    for (const Case& c : prices) {
        double v = -99;
        EXPECT_EQ(ParseCartPrice(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
    // The locale's separator is read and written too.
    SetCartDecimalPoint(',');
    double v = 0;
    EXPECT_TRUE(ParseCartPrice("1,25", v));
    EXPECT_DOUBLE_EQ(v, 1.25);
    EXPECT_EQ(FormatCartAmount(1234.5), "1234,50");
    SetCartDecimalPoint('.');
    // Rounding to two decimals leaves nothing of -0.001, and the minus sign must go with it.
    EXPECT_EQ(FormatCartAmount(-0.001), "0.00");
    // Rounding up carries through all the digits and makes the text one digit longer.
    EXPECT_EQ(FormatCartAmount(99999999.999), "100000000.00");

    // Text that is not a whole number fitting an int counts as 1, so "2.5" is not cut to 2; a
    // negative quantity is kept.
    const std::pair<const char*, int> quantities[] = {{"3", 3},   {" 4 ", 4},         {"x", 1},  {"", 1},
                                                      {"2.5", 1}, {"99999999999", 1}, {"-2", -2}};
    for (const auto& [text, q] : quantities) EXPECT_EQ(CartQuantity(text), q) << text;
}

TEST_F(CartOrder, ABadPriceRejectsTheItemWithAMessage) {
    TCartProduct p;
    std::string error;
    ASSERT_TRUE(ReadCartProduct("Code1\r\n9.90\r\nEUR\r\nA book\r\n", p, error));
    EXPECT_EQ(p.code, "Code1");
    EXPECT_DOUBLE_EQ(p.price, 9.9);
    EXPECT_EQ(p.currency, "EUR");
    EXPECT_EQ(p.description, "A book");
    // The same p is passed again, so that a refused item can be seen to leave the earlier one in
    // place.
    EXPECT_FALSE(ReadCartProduct("Code2\r\nnine\r\nEUR\r\nA pen\r\n", p, error));
    EXPECT_EQ(error, "This item cannot be added to the cart: its price \"nine\" is not a number (Code2).");
    EXPECT_EQ(p.code, "Code1");  // untouched
    EXPECT_FALSE(ReadCartProduct("", p, error));
}

TEST_F(CartOrder, Destinations) {
    using K = TCartDestination;
    struct Case {
        const char* option;
        K::Kind kind;
        const char* address;
    };
    // Schemes match in any case and web ones come out in lower case. A mail destination is one
    // bare address: a list, a ?bcc= part or a display name makes it Invalid.
    const Case cases[] = {
        {"", K::None, ""},
        {"  ", K::None, ""},
        {"mailto:shop@example.com", K::Mail, "shop@example.com"},
        {"MAILTO:shop@example.com", K::Mail, "shop@example.com"},
        {"mailto:shop@example.com,other@example.com", K::Invalid, ""},
        {"mailto:shop@example.com?bcc=x@example.com", K::Invalid, ""},
        {"mailto:Shop <shop@example.com>", K::Invalid, ""},
        {"mailto:shop@example.com\r\nRCPT TO:<x@y>", K::Invalid, ""},
        {"mailto:", K::Invalid, ""},
        {"mailto:@example.com", K::Invalid, ""},
        {"mailto:a@b@c", K::Invalid, ""},
        {"http://shop.example.com/order.cgi", K::Web, "http://shop.example.com/order.cgi"},
        {"HTTP://shop.example.com/order.cgi", K::Web, "http://shop.example.com/order.cgi"},
        {"Https://shop.example.com/o", K::Web, "https://shop.example.com/o"},
        {"http://", K::Invalid, ""},
        {"http://shop.example.com/a b", K::Invalid, ""},
        {"ftp://shop.example.com/", K::Invalid, ""},
        {"shop@example.com", K::Invalid, ""},
    };
    for (const Case& c : cases) {
        const TCartDestination d = ParseCartDestination(c.option);
        EXPECT_EQ(d.kind, c.kind) << c.option;
        if (c.kind == K::Mail || c.kind == K::Web) EXPECT_EQ(d.address, c.address) << c.option;
        // A blank option is None and carries no error; only Invalid does.
        EXPECT_EQ(d.error.empty(), c.kind != K::Invalid) << c.option;
        EXPECT_EQ(d.error.find_first_of("\r\n"), std::string::npos) << c.option;
    }
}

TEST_F(CartOrder, SubjectCustomFieldsAndColours) {
    EXPECT_EQ(CartMailSubject("/home/ann/shop/My shop.okw"), "ORDER: Shopping cart content. (My shop.okw)");
    // Line breaks are dropped here, not blanked as in the order text, so the subject stays on one
    // header line.
    EXPECT_EQ(CartMailSubject("C:\\shop\\a\r\nBcc: x.okw"), "ORDER: Shopping cart content. (aBcc: x.okw)");
    EXPECT_EQ(CartCustomFields("Tax ID\r\n\r\nVAT\nShoe size"),
              (std::vector<std::string>{"Tax ID", "VAT", "Shoe size"}));
    EXPECT_TRUE(CartCustomFields("").empty());
    EXPECT_EQ(CartColor("255", 1), 255u);
    EXPECT_EQ(CartColor("", 7), 7u);
    EXPECT_EQ(CartColor("red", 7), 7u);
    // This exceeds 32 bits, so the default is returned, as for text that is no number.
    EXPECT_EQ(CartColor("99999999999", 7), 7u);
}

}  // namespace
}  // namespace tavora
