/* A GTK 3 prompt that holds the keyboard, as a keyring's password prompt or a file manager's rename
 * popover does: a small window over the others with one entry (a plain one; "--password" hides what
 * is typed) that grabs the keyboard once it shows. Stdout: "GRABBED" once the grab took, "TEXT
 * <text>" after each change, "ENTERED [<text>]" when Return is pressed in the entry (the grab ends
 * and the prompt hides). "--popup" makes it a window the window manager never focuses: the window
 * with the focus keeps it, and the keys reach the prompt through its grab alone. Stdin: "quit". */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static GtkWidget *window, *entry;
static gboolean popup;

static void on_changed(GtkEditable *editable, gpointer data) {
    (void)data;
    printf("TEXT %s\n", gtk_entry_get_text(GTK_ENTRY(editable)));
    fflush(stdout);
}

static void on_activate(GtkEntry *field, gpointer data) {
    (void)data;
    gdk_seat_ungrab(gdk_display_get_default_seat(gdk_display_get_default()));
    printf("ENTERED [%s]\n", gtk_entry_get_text(field));
    fflush(stdout);
    gtk_widget_hide(window); /* the process stays until "quit", as the test's other targets do */
}

/* The window may not be viewable yet when it is first mapped: tried until the grab takes. */
static gboolean grab(gpointer data) {
    (void)data;
    GdkWindow *surface = gtk_widget_get_window(window);
    if (surface == NULL || !gdk_window_is_viewable(surface)) {
        return G_SOURCE_CONTINUE;
    }
    GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (gdk_seat_grab(seat, surface, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, NULL, NULL, NULL, NULL) !=
        GDK_GRAB_SUCCESS) {
        return G_SOURCE_CONTINUE;
    }
    if (popup) {
        /* As a tree view's search popup does: the entry of a window without the focus is told it
         * has it, so it shows and takes what is typed. */
        GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
        event->focus_change.type = GDK_FOCUS_CHANGE;
        event->focus_change.in = TRUE;
        event->focus_change.window = g_object_ref(surface);
        gtk_widget_send_focus_change(entry, event);
        gdk_event_free(event);
    }
    printf("GRABBED\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static gboolean on_input(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar *command = NULL;
    const GIOStatus status = g_io_channel_read_line(channel, &command, NULL, NULL, NULL);
    const gboolean quit = status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR ||
                          (command != NULL && strncmp(command, "quit", 4) == 0);
    g_free(command);
    if (quit) {
        gtk_main_quit();
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    gboolean password = FALSE;
    for (int i = 1; i < argc; ++i) {
        password = password || strcmp(argv[i], "--password") == 0;
        popup = popup || strcmp(argv[i], "--popup") == 0;
    }
    window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Tavlo Grab Prompt");
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_move(GTK_WINDOW(window), 700, 160);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 60);
    entry = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(entry), !password);
    atk_object_set_name(gtk_widget_get_accessible(entry), password ? "Password" : "Name");
    gtk_container_add(GTK_CONTAINER(window), entry);
    g_signal_connect(entry, "changed", G_CALLBACK(on_changed), NULL);
    g_signal_connect(entry, "activate", G_CALLBACK(on_activate), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GIOChannel *input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(entry);
    g_timeout_add(20, grab, NULL);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
