/* A GTK 3 application for the end-to-end tests: a line field, a password field and a multi-line
 * field, with the same stdout lines and stdin commands as the Qt target ("focus <field>",
 * "set <field> <text>", "caret <field> <offset>", "activate", "quit"). Offsets of "caret" are in
 * the toolkit's own unit (code points). With TAVLO_TARGET_CROWDED=1 the fields sit two boxes deeper
 * than 2,000 labels, as a large application's field sits deep in its tree. With
 * TAVLO_TARGET_FULLSCREEN=1 the window asks to be fullscreen. With TAVLO_TARGET_COMPLETION=1 the
 * line field has a completion list as calculators and search fields have: while its text holds a
 * ":", a popup (override-redirect, never focused) covers the space under the field, shown and
 * raised anew a little after each change, as such lists show once their search is done, and at once
 * on the command "complete"; it prints "COMPLETION x y width height window" (the screen's pixels,
 * the X window's id) each time it shows. A second window, shown by "show second", holds a button
 * ("secondbutton") and a line field ("second"). */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The callbacks and the command reader share these widgets, and main fills them before the main
   loop starts. completion stays NULL when no completion list was asked for, so run_command tests
   it before showing the list. */
static GtkWidget *window, *line, *password, *text, *completion;
static guint completion_timer;
static GtkWidget *secondWindow, *secondLine, *secondButton;

static gboolean show_completion(gpointer data);

/* Maps a command's field word to its widget. One-word commands pass NULL, and an unknown word
   gives NULL too; the commands that need a field then skip their branch. */
static GtkWidget *field(const char *name) {
    if (name == NULL) {
        return NULL;
    }
    if (strcmp(name, "line") == 0) {
        return line;
    }
    if (strcmp(name, "password") == 0) {
        return password;
    }
    if (strcmp(name, "text") == 0) {
        return text;
    }
    if (strcmp(name, "second") == 0) {
        return secondLine;
    }
    if (strcmp(name, "secondbutton") == 0) {
        return secondButton;
    }
    return NULL;
}

/* Connected to key presses and releases alike. Returning FALSE lets the signal go on to the
   widget, so a logged key is still typed; TRUE would swallow it. */
static gboolean on_key(GtkWidget *widget, GdkEventKey *event, gpointer data) {
    (void)data;
    printf("KEY %s keyval=%s widget=%s\n", event->type == GDK_KEY_PRESS ? "press" : "release",
           gdk_keyval_name(event->keyval), gtk_widget_get_name(widget));
    fflush(stdout);
    return FALSE;
}

static gboolean on_focus_in(GtkWidget *widget, GdkEvent *event, gpointer data) {
    (void)event;
    (void)data;
    printf("FOCUSIN %s\n", gtk_widget_get_name(widget));
    fflush(stdout);
    return FALSE;
}

/* Splits a private copy, since strtok_r writes NULs into its input and the whole command is needed
   again for the OK line. For "set line a b" the verb is "set", the name "line", and saveptr is
   left at "a b", so a value keeps its inner spaces. Unknown commands and fields get their OK line
   as well: it says that the command was read, not that it had an effect. */
static void run_command(char *command) {
    char *saveptr = NULL;
    char *copy = g_strdup(command);
    char *verb = strtok_r(copy, " ", &saveptr);
    char *name = strtok_r(NULL, " ", &saveptr);
    GtkWidget *target = field(name);
    /* A blank line has no verb; it is caught first because strcmp must not get NULL. */
    if (verb == NULL) {
    } else if (strcmp(verb, "quit") == 0) {
        gtk_main_quit();
    } else if (strcmp(verb, "complete") == 0 && completion != NULL) {
        show_completion(NULL);
    } else if (strcmp(verb, "activate") == 0) {
        gtk_window_present(GTK_WINDOW(window));
    } else if (strcmp(verb, "show") == 0 && name != NULL && strcmp(name, "second") == 0) {
        gtk_widget_show_all(secondWindow);
        gtk_window_present(GTK_WINDOW(secondWindow));
    } else if (strcmp(verb, "focus") == 0 && target) {
        gtk_widget_grab_focus(target);
    } else if (strcmp(verb, "set") == 0 && target) {
        /* With no third word the value is empty, so "set line" clears the field. */
        const char *value = saveptr ? saveptr : "";
        if (target == text) {
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), value, -1);
        } else {
            gtk_entry_set_text(GTK_ENTRY(target), value);
        }
    } else if (strcmp(verb, "caret") == 0 && target) {
        /* atoi gives 0 for a missing or non-numeric offset, which puts the caret at the start.
           Both toolkit calls below take -1 as the end of the text. */
        const int offset = saveptr ? atoi(saveptr) : 0;
        if (target == text) {
            GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text));
            GtkTextIter iter;
            gtk_text_buffer_get_iter_at_offset(buffer, &iter, offset);
            gtk_text_buffer_place_cursor(buffer, &iter);
        } else {
            gtk_editable_set_position(GTK_EDITABLE(target), offset);
        }
    }
    g_free(copy);
    printf("OK %s\n", command);
    fflush(stdout);
}

/* Reads one line per call. Returning FALSE drops the watch, and the process ends once the other
   end of stdin closes. */
static gboolean on_input(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar *command = NULL;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &command, &length, NULL, NULL);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        gtk_main_quit();
        return FALSE;
    }
    if (command != NULL) {
        /* The line still carries its newline. g_strchomp takes trailing spaces off too, so "set
           line a " sets "a". */
        g_strchomp(command);
        run_command(command);
        g_free(command);
    }
    return TRUE;
}

/* Runs from the timer and straight from the "complete" command. A text without ":" hides the list
   and prints nothing. */
static gboolean show_completion(gpointer data) {
    (void)data;
    /* The timer's source ends when this returns, so its id is cleared; on_line_changed would
       otherwise pass a dead id to g_source_remove. */
    completion_timer = 0;
    if (strchr(gtk_entry_get_text(GTK_ENTRY(line)), ':') == NULL) {
        gtk_widget_hide(completion);
        return G_SOURCE_REMOVE;
    }
    GtkAllocation field;
    /* The entry's allocation is relative to the GdkWindow that holds it, so that window's origin
       plus the allocation gives the place on the screen. With the origin at 650,100 and a field at
       0,0 that is 34 high, the list goes to 650,134. */
    gtk_widget_get_allocation(line, &field);
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(line), &x, &y);
    gtk_window_move(GTK_WINDOW(completion), x + field.x, y + field.y + field.height);
    /* Showing realizes the popup: before its first show it has no GdkWindow to raise or to take
       the X id from. */
    gtk_widget_show_all(completion);
    gdk_window_raise(gtk_widget_get_window(completion));
    /* GTK's positions and sizes are in logical units, and the scale turns them into device pixels.
       At scale 2, the place 650,134 and the size 360x220 print as 1300 268 720 440. */
    const int scale = gtk_widget_get_scale_factor(completion);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(completion), &width, &height);
    printf("COMPLETION %d %d %d %d %lu\n", (x + field.x) * scale,
           (y + field.y + field.height) * scale, width * scale, height * scale,
           (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(completion)));
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

/* Restarts the delay at each change, so a burst of typing shows the list once: changes at 0, 100
   and 200 ms lead to one call at 350 ms. */
static void on_line_changed(GtkEditable *editable, gpointer data) {
    (void)editable;
    (void)data;
    if (completion_timer != 0) {
        g_source_remove(completion_timer);
    }
    completion_timer = g_timeout_add(150, show_completion, NULL);
}

static GtkWidget *completion_list(void) {
    GtkWidget *popup = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_default_size(GTK_WINDOW(popup), 360, 220);
    GtkWidget *rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    static const char *const words[] = {"sin", "sinh", "sqrt", "sum", "tan", "tanh", "thumb"};
    for (size_t i = 0; i < sizeof words / sizeof *words; ++i) {
        GtkWidget *label = gtk_label_new(words[i]);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_box_pack_start(GTK_BOX(rows), label, FALSE, FALSE, 4);
    }
    gtk_container_add(GTK_CONTAINER(popup), rows);
    return popup;
}

/* on_key and on_focus_in print the widget name set here; the accessible name is what assistive
   technology reads. */
static GtkWidget *named(GtkWidget *widget, const char *name, const char *accessible) {
    gtk_widget_set_name(widget, name);
    atk_object_set_name(gtk_widget_get_accessible(widget), accessible);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(on_key), NULL);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(on_key), NULL);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), NULL);
    return widget;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tavlo GTK Target");
    gtk_window_move(GTK_WINDOW(window), 650, 100);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 250);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    line = named(gtk_entry_new(), "line", "Line");
    password = named(gtk_entry_new(), "password", "Password");
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    text = named(gtk_text_view_new(), "text", "Text");
    GtkWidget *fields = box;
    const char *crowded = getenv("TAVLO_TARGET_CROWDED");
    if (crowded != NULL && strcmp(crowded, "1") == 0) {
        GtkWidget *labels = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        for (int i = 0; i < 2000; ++i) {
            gtk_box_pack_start(GTK_BOX(labels), gtk_label_new("."), FALSE, FALSE, 0);
        }
        GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        fields = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_box_pack_start(GTK_BOX(box), labels, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), outer, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(outer), fields, TRUE, TRUE, 0);
    }
    gtk_box_pack_start(GTK_BOX(fields), line, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(fields), password, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(fields), text, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    const char *fullscreen = getenv("TAVLO_TARGET_FULLSCREEN");
    if (fullscreen != NULL && strcmp(fullscreen, "1") == 0) {
        gtk_window_fullscreen(GTK_WINDOW(window));
    }
    const char *completes = getenv("TAVLO_TARGET_COMPLETION");
    if (completes != NULL && strcmp(completes, "1") == 0) {
        /* The popup must exist before the signal is connected, since show_completion uses it
           without a NULL check. */
        completion = completion_list();
        g_signal_connect(line, "changed", G_CALLBACK(on_line_changed), NULL);
    }

    secondWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(secondWindow), "Tavlo GTK Target Second");
    gtk_window_move(GTK_WINDOW(secondWindow), 650, 420);
    gtk_window_set_default_size(GTK_WINDOW(secondWindow), 400, 100);
    GtkWidget *secondBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    secondButton = named(gtk_button_new_with_label("Button"), "secondbutton", "Button");
    secondLine = named(gtk_entry_new(), "second", "Second");
    gtk_box_pack_start(GTK_BOX(secondBox), secondButton, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(secondBox), secondLine, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(secondWindow), secondBox);
    /* Shows the contents but not the window, which stays hidden until "show second". */
    gtk_widget_show_all(secondBox);
    /* Closing the window hides it and keeps the default handler from destroying it, so secondLine
       and secondButton stay valid and the window can be shown again. */
    g_signal_connect(secondWindow, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), NULL);

    GIOChannel *input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(line);
    /* Printed once the stdin watch is set up; a command sent at once waits in the pipe until the
       main loop runs. The flush matters because stdout to a pipe is block buffered. */
    printf("READY pid=%lld\n", (long long)getpid());
    fflush(stdout);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
