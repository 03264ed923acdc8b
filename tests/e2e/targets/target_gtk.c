/* A GTK 3 application for the end-to-end tests: a line field, a password field and a multi-line
 * field, with the same stdout lines and stdin commands as the Qt target ("focus <field>",
 * "set <field> <text>", "caret <field> <offset>", "activate", "quit"). Offsets of "caret" are in
 * the toolkit's own unit (code points). With TAVLO_TARGET_CROWDED=1 the fields sit two boxes deeper
 * than 2,000 labels, as a large application's field sits deep in its tree. A second window, shown
 * by "show second", holds a button ("secondbutton") and a line field ("second"). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static GtkWidget *window, *line, *password, *text;
static GtkWidget *secondWindow, *secondLine, *secondButton;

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

static void run_command(char *command) {
    char *saveptr = NULL;
    char *copy = g_strdup(command);
    char *verb = strtok_r(copy, " ", &saveptr);
    char *name = strtok_r(NULL, " ", &saveptr);
    GtkWidget *target = field(name);
    if (verb == NULL) {
    } else if (strcmp(verb, "quit") == 0) {
        gtk_main_quit();
    } else if (strcmp(verb, "activate") == 0) {
        gtk_window_present(GTK_WINDOW(window));
    } else if (strcmp(verb, "show") == 0 && name != NULL && strcmp(name, "second") == 0) {
        gtk_widget_show_all(secondWindow);
        gtk_window_present(GTK_WINDOW(secondWindow));
    } else if (strcmp(verb, "focus") == 0 && target) {
        gtk_widget_grab_focus(target);
    } else if (strcmp(verb, "set") == 0 && target) {
        const char *value = saveptr ? saveptr : "";
        if (target == text) {
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), value, -1);
        } else {
            gtk_entry_set_text(GTK_ENTRY(target), value);
        }
    } else if (strcmp(verb, "caret") == 0 && target) {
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
        g_strchomp(command);
        run_command(command);
        g_free(command);
    }
    return TRUE;
}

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
    gtk_widget_show_all(secondBox);
    g_signal_connect(secondWindow, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), NULL);

    GIOChannel *input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(line);
    printf("READY pid=%lld\n", (long long)getpid());
    fflush(stdout);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
