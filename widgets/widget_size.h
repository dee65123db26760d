#pragma once

// Sizes that follow the content.  A size request fixes a widget's size, so
// content larger than it is cut; these keep a lower bound instead, and let
// lists ask for the width of what they show.

#include <gtk/gtk.h>

#include <initializer_list>

// From now on the widget asks for at least width x height; a side of -1 is
// left to the widget.
void widget_size_set_minimum (GtkWidget *widget, int width, int height);

// The columns of the list take the width of their longest entry (and of
// their title), and the scrolled window that holds the list asks for the
// list's whole width, so it scrolls only vertically.  A row that widens a
// column later makes the window grow.
void widget_size_fit_list (GtkWidget *scrolled, GtkCList *list, std::initializer_list<int> columns);
