#include "app/CmdLine.h"

void vAppendCmdLineTokens(CString& strCmdLine, const char* pszCmdLine) {
    const CString strSource(pszCmdLine);
    int nPos = 0;
    for (CString strToken = strSource.Tokenize("\t\n", nPos); nPos != -1;
         strToken = strSource.Tokenize("\t\n", nPos)) {
        strCmdLine.AppendFormat("%s", strToken.GetString());
    }
}
