#pragma once
// The nine built-in file icons of the file widgets: 32 x 32 images in the MIMG form
// (MFileIconData.cpp), chosen by MFile::GetFileIcon.
extern const unsigned char MFileIcon_home[162];
extern const unsigned char MFileIcon_documents[116];
extern const unsigned char MFileIcon_downloads[131];
extern const unsigned char MFileIcon_desktop[124];
extern const unsigned char MFileIcon_folder[100];
extern const unsigned char MFileIcon_fileaudio[161];
extern const unsigned char MFileIcon_fileimage[176];
extern const unsigned char MFileIcon_filetext[138];
extern const unsigned char MFileIcon_file[127];
