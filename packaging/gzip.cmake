# cmake -DINPUT=file -DOUTPUT=file.gz -P gzip.cmake: gzip -9n, the same bytes on every build.
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${GZIP} -9nc INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
