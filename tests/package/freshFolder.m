function folder = freshFolder(folder)
%FRESHFOLDER  An empty folder at FOLDER: whatever was there is removed.
if exist(folder, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(folder, 's');
end
mkdir(folder);
end
