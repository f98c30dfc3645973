/* The toolkit peer: the window Form1 as a Linux developer would write it with
 * GTK 4, a reference for the native side-by-side figures
 * (bench/native_side_by_side.py). Title "Form1-GTK", a 640 x 480 client and,
 * at the places and sizes of forms/Unit1.form (GTK's logical pixels, which
 * are the form's units):
 *
 *   - a drop-down with the entries 123 ... 890, the first selected; the field
 *     shows the selected entry in the list item's look (large underlined blue
 *     monospace type), the rows of the opened list in the theme's font, so
 *     that they can be as low as Button1 makes them;
 *   - Button1, which sets the drop-down's rows to 18 pixels high;
 *   - a list with one item, "ListBoxItem1", in large (56 units) underlined
 *     blue monospace type.
 *
 * GTK cannot place a widget below its minimum size, so the field and the
 * list's row are as high as their 56-pixel text needs (about 66 pixels)
 * rather than the stored 65 and 49.
 */
#include <gtk/gtk.h>

static const char kStyle[] =
    ".item-text { font-family: monospace; font-size: 56px; text-decoration: underline; color: #0000ff; }\n"
    "dropdown > button { padding-top: 0; padding-bottom: 0; }\n"
    "button.button1 { min-height: 0; min-width: 0; padding: 0 6px; }\n"
    "dropdown.rows-18 popover row { min-height: 18px; padding-top: 0; padding-bottom: 0; }\n";

static void setup_item(GtkSignalListItemFactory* factory, GtkListItem* item, gpointer css_class) {
  (void)factory;
  GtkWidget* label = gtk_label_new(NULL);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (css_class != NULL) gtk_widget_add_css_class(label, css_class);
  gtk_list_item_set_child(item, label);
}

static void bind_item(GtkSignalListItemFactory* factory, GtkListItem* item, gpointer unused) {
  (void)factory;
  (void)unused;
  GtkStringObject* entry = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
  gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(entry));
}

static GtkListItemFactory* label_factory(const char* css_class) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(setup_item), (gpointer)css_class);
  g_signal_connect(factory, "bind", G_CALLBACK(bind_item), NULL);
  return factory;
}

static void button1_clicked(GtkButton* button, gpointer drop_down) {
  (void)button;
  gtk_widget_add_css_class(GTK_WIDGET(drop_down), "rows-18");
}

static void activate(GtkApplication* app, gpointer unused) {
  (void)unused;
  GtkCssProvider* style = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style, kStyle, -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(style),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(style);

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Form1-GTK");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_window_set_child(GTK_WINDOW(window), fixed);

  static const char* const entries[] = {"123", "234", "345", "456", "567", "789", "890", NULL};
  GtkWidget* drop_down = gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(entries)), NULL);
  GtkListItemFactory* field = label_factory("item-text");
  GtkListItemFactory* rows = label_factory(NULL);
  gtk_drop_down_set_factory(GTK_DROP_DOWN(drop_down), field);
  gtk_drop_down_set_list_factory(GTK_DROP_DOWN(drop_down), rows);
  g_object_unref(field);
  g_object_unref(rows);
  gtk_drop_down_set_selected(GTK_DROP_DOWN(drop_down), 0);
  gtk_widget_set_size_request(drop_down, 329, 65);
  gtk_fixed_put(GTK_FIXED(fixed), drop_down, 103, 79);

  GtkWidget* button = gtk_button_new_with_label("Button1");
  gtk_widget_add_css_class(button, "button1");
  gtk_widget_set_size_request(button, 80, 22);
  g_signal_connect(button, "clicked", G_CALLBACK(button1_clicked), drop_down);
  gtk_fixed_put(GTK_FIXED(fixed), button, 352, 152);

  GtkWidget* list = gtk_list_box_new();
  GtkWidget* item = gtk_label_new("ListBoxItem1");
  gtk_label_set_xalign(GTK_LABEL(item), 0);
  gtk_widget_add_css_class(item, "item-text");
  gtk_widget_set_size_request(item, -1, 49);
  gtk_list_box_append(GTK_LIST_BOX(list), item);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_has_frame(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
  gtk_widget_set_size_request(scroller, 200, 200);
  gtk_fixed_put(GTK_FIXED(fixed), scroller, 104, 206);

  gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
  /* Not unique: every start is its own window, as in the measurements. */
  GtkApplication* app = gtk_application_new("local.tryout.Form1Gtk", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), NULL);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
