// Pinwell's published notes, phone pages: a link to "#name" shows the list
// of that name in place of the one shown; the button goes back to the top
// list. Only element ids and attributes are used, never page text as markup.
(function () {
    "use strict";
    // The id a link or the address names: as written first (a subject such
    // as "100%" is its own id), else percent-decoded, as the address bar
    // hands on other characters. A "%" that starts no escape makes
    // decodeURIComponent throw: then the name is taken as it is.
    function target(fragment) {
        if (document.getElementById(fragment)) {
            return fragment;
        }
        try {
            return decodeURIComponent(fragment);
        } catch (e) {
            return fragment;
        }
    }
    function lists() {
        return Array.prototype.slice.call(document.querySelectorAll("ul[id]"));
    }
    function show(id) {
        var found = document.getElementById(id);
        if (!found || found.tagName !== "UL") {
            return false;
        }
        lists().forEach(function (ul) {
            if (ul === found) {
                ul.setAttribute("selected", "true");
            } else {
                ul.removeAttribute("selected");
            }
        });
        var heading = document.getElementById("pageTitle");
        if (heading) {
            heading.textContent = found.getAttribute("title") || "Pinwell";
        }
        window.scrollTo(0, 0);
        return true;
    }
    document.addEventListener("click", function (event) {
        var link = event.target.closest ? event.target.closest("a[href^='#']") : null;
        if (link && show(target(link.getAttribute("href").slice(1)))) {
            event.preventDefault();
        }
    });
    window.addEventListener("hashchange", function () {
        show(target(location.hash.slice(1)) || "top");
    });
    document.addEventListener("DOMContentLoaded", function () {
        if (location.hash.length > 1) {
            show(target(location.hash.slice(1)));
        }
    });
}());
