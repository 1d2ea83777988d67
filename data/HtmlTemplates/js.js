// Readers' shopping cart of an exported site.
//
// The exporter puts these variables in front of this file:
//   sendto   where orders go: a "mailto:" address or a web address
//   faxto    a fax number shown on the order form (may be empty)
//   colpari, coldisp  background colours of even and odd order rows
//   ismail   true when sendto is a mail address
//   rmk      a remark shown above the order form (may be empty)
// A cart link on a page calls
//   MyAddAndShowCart(code, price, currency, text, colpari, coldisp)
// which adds one item and shows the order form in a window of its own.
// Empty colours fall back to the site's colours.

var cartItems = new Array();

function CartTop() {
  var w = window;
  try {
    while (w.opener && !w.opener.closed && w.opener.cartItems) w = w.opener;
    while (w.parent && w.parent != w && w.parent.cartItems) w = w.parent;
  } catch (e) {
  }
  return w;
}

function CartText(s) {
  s = "" + s;
  return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function CartNumber(s) {
  var n = parseFloat(("" + s).replace(",", "."));
  return isNaN(n) ? 0 : n;
}

function MyAddAndShowCart(code, price, currency, text, colpari, coldisp) {
  var top = CartTop();
  var items = top.cartItems;
  var found = false;
  for (var i = 0; i < items.length; i++) {
    if (items[i].code == code) {
      items[i].qty++;
      found = true;
    }
  }
  if (!found) items[items.length] = { code: code, price: price, currency: currency, text: text, qty: 1 };
  var even = colpari ? colpari : top.colpari;
  var odd = coldisp ? coldisp : top.coldisp;
  MyShowCart(top, even, odd);
}

function MyShowCart(top, even, odd) {
  var items = top.cartItems;
  var win = top.open("", "tavoraCart", "width=560,height=480,resizable=yes,scrollbars=yes");
  if (!win) return;
  var doc = win.document;
  doc.open();
  with (doc) {
    write("<html><head><title>Order</title></head><body>");
    if (rmk != "") write("<p>" + CartText(rmk) + "</p>");
    write("<form name=\"order\" method=\"post\" enctype=\"text/plain\" action=\"" + CartText(sendto) + "\">");
    write("<table border=\"0\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">");
    write("<tr><th align=\"left\">Code</th><th align=\"left\">Item</th><th>Qty</th><th align=\"right\">Price</th></tr>");
    var total = 0;
    var currency = "";
    for (var i = 0; i < items.length; i++) {
      var it = items[i];
      total += CartNumber(it.price) * it.qty;
      currency = it.currency;
      write("<tr bgcolor=\"" + CartText(i % 2 == 0 ? even : odd) + "\"><td>" + CartText(it.code) + "</td><td>" +
            CartText(it.text) + "</td><td align=\"center\"><input name=\"qty_" + CartText(it.code) +
            "\" size=\"3\" value=\"" + it.qty + "\"></td><td align=\"right\">" + CartText(it.price) + " " +
            CartText(it.currency) + "</td></tr>");
    }
    write("<tr><td colspan=\"3\" align=\"right\"><b>Total</b></td><td align=\"right\"><b>" + total.toFixed(2) + " " +
          CartText(currency) + "</b></td></tr></table>");
    write("<p>Name <input name=\"name\" size=\"40\"><br>");
    write("Address <input name=\"address\" size=\"40\"><br>");
    write("E-mail <input name=\"email\" size=\"40\"><br>");
//###custom###
    write("</p>");
    if (faxto != "") write("<p>Fax: " + CartText(faxto) + "</p>");
    write("<p><input type=\"submit\" value=\"" + (ismail ? "Send by e-mail" : "Send order") + "\"></p>");
    write("</form></body></html>");
  }
  doc.close();
  win.focus();
}
