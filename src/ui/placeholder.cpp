// The main window and the login dialog live here.
