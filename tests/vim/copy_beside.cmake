# cmake -DFROM=dir -DTO=dir -P copy_beside.cmake: copies the resource modules
# (qolra*) from the bin folder into a test program's own folder.
file(GLOB modules "${FROM}/qolra*")
file(COPY ${modules} DESTINATION "${TO}")
